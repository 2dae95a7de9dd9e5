#pragma once

#include <cmath>

#include "dsp/DcBlocker.h"

// The tail every model shares at the oversampled rate: the 10 Hz DC blocker,
// the output gain and the safety clipper.
namespace ModelTail
{
inline constexpr double kDcCutoffHz = 10.0;
inline constexpr float kClipKnee = 0.85f;
inline constexpr float kClipRange = 0.14999998f; // 1 - 0.85 in single precision

// Straight below the knee; above it a tanh that joins with equal value and slope and approaches 1.
inline float safetyClip (float o) noexcept
{
    const float magnitude = std::fabs (o);

    if (magnitude < kClipKnee)
        return o;

    const float sign = o < 0.0f ? -1.0f : 1.0f;
    return sign * (kClipKnee + kClipRange * std::tanh ((magnitude - kClipKnee) / kClipRange));
}

// The tail's memory: the DC blocker's.
struct State
{
    DcBlocker modelDc;

    void clear() noexcept { modelDc.reset(); }
};

inline float process (State& s, float v, float outputGain, double dcCoeff) noexcept
{
    const float y = s.modelDc.process (v, dcCoeff);
    return safetyClip (y * outputGain);
}
} // namespace ModelTail
