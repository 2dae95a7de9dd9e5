#pragma once

#include <initializer_list>

#include "dsp/DcBlocker.h"
#include "dsp/RampedBiquad.h"

// Everything one channel of the signal path remembers between samples.
struct ChannelState
{
    // Oversampled path: cleared on every model or oversampling switch.
    RampedBiquad tapeLowPeak;
    RampedBiquad tapeHighBoost;
    RampedBiquad tapeHighCut;
    RampedBiquad tapeLowPass;
    RampedBiquad transformerLowBoost;
    RampedBiquad transformerLowCut;
    RampedBiquad tubeLowPass;
    RampedBiquad tubeLowDip;
    float tapeFollower = 0.0f;
    float tapeEnvelope = 0.0f;
    float tapeLag = 0.0f;
    float tapeAttackCoeff = 0.0f;
    float tapeReleaseCoeff = 0.0f;
    float tapeLagCoeff = 0.0f;
    float transformerLast = 0.0f;
    DcBlocker modelDc;

    // Host-rate path: keeps running across switches.
    DcBlocker outputDc;
    RampedBiquad tiltLow;
    RampedBiquad tiltHigh;

    // Designs are kept so the new configuration fades in with its filters in place.
    void clearOversampledPath() noexcept
    {
        for (auto* f : { &tapeLowPeak, &tapeHighBoost, &tapeHighCut, &tapeLowPass, &transformerLowBoost,
                         &transformerLowCut, &tubeLowPass, &tubeLowDip })
            f->clearState();

        modelDc.reset();
        tapeFollower = 0.0f;
        tapeEnvelope = 0.0f;
        tapeLag = 0.0f;
        transformerLast = 0.0f;
    }

    void reset() noexcept { *this = ChannelState(); }
};
