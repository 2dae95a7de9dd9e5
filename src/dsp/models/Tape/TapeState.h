#pragma once

#include <initializer_list>

#include "dsp/RampedBiquad.h"

namespace TapeModel
{
// What Tape remembers of one channel between samples.
struct State
{
    RampedBiquad tapeLowPeak;   // peaking filter ahead of the curve
    RampedBiquad tapeHighBoost; // high shelf boost ahead of the curve
    RampedBiquad tapeHighCut;   // high shelf cut after the curve
    RampedBiquad tapeLowPass;   // drive-dependent low-pass after the curve
    float tapeFollower = 0.0f;  // backlash follower
    float tapeEnvelope = 0.0f;  // level envelope
    float tapeLag = 0.0f;       // smoothed follower lag
    float tapeAttackCoeff = 0.0f;
    float tapeReleaseCoeff = 0.0f;
    float tapeLagCoeff = 0.0f;

    // The memory goes; the designs and coefficients stay.
    void clear() noexcept
    {
        for (auto* f : { &tapeLowPeak, &tapeHighBoost, &tapeHighCut, &tapeLowPass })
            f->clearState();

        tapeFollower = 0.0f;
        tapeEnvelope = 0.0f;
        tapeLag = 0.0f;
    }
};
} // namespace TapeModel
