#pragma once

#include <cmath>

#include "dsp/ChannelState.h"

// The four saturation models and the tail they share. Each stage works on one
// oversampled sample of one channel; U, d, h, W and g are held for the F
// oversampled samples of a host-rate sample.
namespace SaturationModels
{
enum Type
{
    Tube = 0,
    Tape = 1,
    Transformer = 2,
    Transistor = 3
};

inline constexpr float kClipKnee = 0.85f;
inline constexpr float kClipRange = 0.14999998f; // 1 - 0.85 in single precision

// Biased tanh, normalised to pass through zero with unit slope.
inline float tubeEvenCurve (float a) noexcept
{
    return (std::tanh (a + 0.25f) - 0.24491866f) / 0.940015f;
}

inline float tapeCurve (float a) noexcept
{
    return std::atan (a * 1.5707964f) * 0.6366198f;
}

inline float transformerCurve (float a) noexcept
{
    return std::tanh (a + 0.05f) - 0.049958397f;
}

// f(clamp(c, -1, 1)) - f(0.03) with f(u) = 1.5u - 0.5u^3, for c = a + 0.03.
inline float transistorCurveAt (float c) noexcept
{
    if (c < -1.0f)
        return -1.0449865f;

    const float u = std::fmin (c, 1.0f);
    return 1.5f * u - 0.5f * u * u * u - 0.044986498f;
}

inline float tubeStage (ChannelState& s, float x, float U, float h, float W) noexcept
{
    float y = s.tubeLowPass.process (x);
    y = s.tubeLowDip.process (y);
    const float a = y * U;
    const float t1 = std::tanh (a);
    const float e = tubeEvenCurve (a);
    return (t1 + (e - t1) * h) * W;
}

inline float tapeStage (ChannelState& s, float x, float U, float d, float W) noexcept
{
    float y = s.tapeLowPeak.process (x);
    y = s.tapeHighBoost.process (y);
    const float sat = tapeCurve (y * U) * W;

    const float level = std::fabs (sat);
    const float coeff = level > s.tapeEnvelope ? s.tapeAttackCoeff : s.tapeReleaseCoeff;
    s.tapeEnvelope = s.tapeEnvelope + (level - s.tapeEnvelope) * coeff;

    // Backlash: the follower trails the signal by at most w either way.
    const float lvl = std::fmin (1.0f, s.tapeEnvelope);
    const float w = 0.12f * d * lvl * lvl;

    if (sat - w > s.tapeFollower)
        s.tapeFollower = sat - w;
    else if (s.tapeFollower > sat + w)
        s.tapeFollower = sat + w;

    s.tapeLag = s.tapeLag + ((s.tapeFollower - sat) - s.tapeLag) * s.tapeLagCoeff;

    float v = sat + s.tapeLag;
    v = s.tapeHighCut.process (v);
    return s.tapeLowPass.process (v);
}

inline float transformerStage (ChannelState& s, float x, float U, float d, float W, float slewRateScale) noexcept
{
    const float y = s.transformerLowBoost.process (x);
    const float t = transformerCurve (y * U) * W;

    // Core saturation slows the fastest edges; the limit per second is the same at every rate.
    const float m = (0.5f - 0.28f * d) * slewRateScale;
    const float delta = t - s.transformerLast;
    float v = t;

    if (delta > m)
        v = s.transformerLast + m;
    else if (delta < -m)
        v = s.transformerLast - m;

    s.transformerLast = v;
    return s.transformerLowCut.process (v);
}

inline float transistorStage (float x, float U, float d, float W) noexcept
{
    float v = transistorCurveAt (std::fma (x, U, 0.03f)) * W;

    // Crossover dip: gain 1 - k at zero, back to 1 at |v| = 0.15.
    const float k = 0.1f * d;

    if (! (k < 0.000001f) && std::fabs (v) < 0.15f)
    {
        const float q = 1.0f - v * v / 0.0225f;
        v = v * (1.0f - k * q * q);
    }

    return v;
}

inline float safetyClip (float o) noexcept
{
    const float magnitude = std::fabs (o);

    if (magnitude < kClipKnee)
        return o;

    const float sign = o < 0.0f ? -1.0f : 1.0f;
    return sign * (kClipKnee + kClipRange * std::tanh ((magnitude - kClipKnee) / kClipRange));
}

inline float modelStage (ChannelState& s, int type, float x, float U, float d, float h, float W,
                         float slewRateScale) noexcept
{
    switch (type)
    {
        case Tape:        return tapeStage (s, x, U, d, W);
        case Transformer: return transformerStage (s, x, U, d, W, slewRateScale);
        case Transistor:  return transistorStage (x, U, d, W);
        case Tube:
        default:          return tubeStage (s, x, U, h, W);
    }
}

// Common tail: DC blocker, output gain, safety clipper.
inline float tail (ChannelState& s, float v, float g, double dcCoeff) noexcept
{
    const float y = s.modelDc.process (v, dcCoeff);
    return safetyClip (y * g);
}

inline float modelStep (ChannelState& s, int type, float x, float U, float d, float h, float W, float g,
                        double dcCoeff, float slewRateScale) noexcept
{
    return tail (s, modelStage (s, type, x, U, d, h, W, slewRateScale), g, dcCoeff);
}
} // namespace SaturationModels
