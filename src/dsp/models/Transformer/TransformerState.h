#pragma once

#include "dsp/RampedBiquad.h"

namespace TransformerModel
{
// What Transformer remembers of one channel between samples.
struct State
{
    RampedBiquad transformerLowBoost; // low shelf boost ahead of the curve
    RampedBiquad transformerLowCut;   // low shelf cut after the curve
    float transformerLast = 0.0f;     // last output of the step limiter

    // The memory goes; the designs stay.
    void clear() noexcept
    {
        transformerLowBoost.clearState();
        transformerLowCut.clearState();
        transformerLast = 0.0f;
    }
};
} // namespace TransformerModel
