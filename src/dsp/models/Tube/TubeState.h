#pragma once

#include "dsp/RampedBiquad.h"

namespace TubeModel
{
// What Tube remembers of one channel between samples.
struct State
{
    RampedBiquad tubeLowPass; // low-pass ahead of the curve
    RampedBiquad tubeLowDip;  // drive-dependent dip at 40 Hz ahead of the curve

    // The memory goes; the designs stay.
    void clear() noexcept
    {
        tubeLowPass.clearState();
        tubeLowDip.clearState();
    }
};
} // namespace TubeModel
