#pragma once

#include <cmath>

#include "dsp/FilterDesigns.h"
#include "dsp/models/Transformer/TransformerState.h"

// Transformer: a low boost ahead of an offset tanh, a step limit that falls
// with drive (core saturation slows the fastest edges), then the same low cut.
namespace TransformerModel
{
inline constexpr float kBias = 0.05f;
inline constexpr float kTanhOfBias = 0.049958397f;    // tanh (0.05): the curve is 0 at 0
inline constexpr float kSmallSignalSlope = 0.997504f; // 1 - tanh^2 (0.05)
inline constexpr float kStepLimit = 0.5f;             // per sample at 176400 Hz, drive 0
inline constexpr float kStepLimitDrop = 0.28f;        // lower by this much at full drive
inline constexpr double kStepLimitRate = 176400.0;    // the rate the limits are given for
inline constexpr double kLowShelfHz = 110.0;
inline constexpr double kLowShelfDb = 5.0; // boost ahead of the curve, the same cut after it

inline float curve (float a) noexcept { return std::tanh (a + kBias) - kTanhOfBias; }

// The step limit per oversampled sample; slewRateScale keeps the limit per second the same at every rate.
inline float stepLimit (float normalisedDrive, float slewRateScale) noexcept
{
    return (kStepLimit - kStepLimitDrop * normalisedDrive) * slewRateScale;
}

// The model stage for one oversampled sample (the reference for the fast forms).
inline float stage (State& s, float x, float driveGain, float normalisedDrive, float compensation,
                    float slewRateScale) noexcept
{
    const float y = s.transformerLowBoost.process (x);
    const float t = curve (y * driveGain) * compensation;

    const float m = stepLimit (normalisedDrive, slewRateScale);
    const float delta = t - s.transformerLast;
    float v = t;

    if (delta > m)
        v = s.transformerLast + m;
    else if (delta < -m)
        v = s.transformerLast - m;

    s.transformerLast = v;
    return s.transformerLowCut.process (v);
}

inline void designFixedFilters (State& s, double fs)
{
    using namespace FilterDesigns;
    s.transformerLowBoost.setCoefficients (lowShelf (kLowShelfHz, fs, kButterworthDivisor, kLowShelfDb));
    s.transformerLowCut.setCoefficients (lowShelf (kLowShelfHz, fs, kButterworthDivisor, -kLowShelfDb));
}
} // namespace TransformerModel
