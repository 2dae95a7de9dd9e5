#pragma once

#include "dsp/DcBlocker.h"
#include "dsp/RampedBiquad.h"

// What the host-rate stage remembers of one channel; it keeps running across switches.
struct HostRateState
{
    DcBlocker outputDc; // 5 Hz DC blocker
    RampedBiquad tiltLow;
    RampedBiquad tiltHigh;
};
