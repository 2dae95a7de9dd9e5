#pragma once

#include <cmath>
#include <emmintrin.h>

#include "dsp/FilterDesigns.h"
#include "dsp/models/Tube/TubeConstants.h"
#include "dsp/models/Tube/TubeState.h"

// Tube: a low-pass and a drive-dependent dip at 40 Hz ahead of a blend of the
// symmetric tanh (odd harmonics) and a biased tanh (even harmonics added),
// weighted by the tube harmonics value h.
namespace TubeModel
{
inline constexpr double kLowPassHz = 20000.0;
inline constexpr double kLowDipHz = 40.0;
inline constexpr double kLowDipDivisor = 1.414;
inline constexpr double kLowDipDbAtFullDrive = -3.0;

// Biased tanh, normalised to pass through zero with unit slope.
inline float evenCurve (float a) noexcept { return (std::tanh (a + kBias) - kTanhOfBias) / kSlopeAtBias; }

// The symmetric curve, at tube harmonics 0.
inline float oddCurve (float a) noexcept { return std::tanh (a); }

// The biased curve from t1 = tanh (a) alone: by the addition formula it equals
// t1 (1 - T^2) / (0.940015 (1 + t1 T)) with T = tanh (0.25). One tanh per sample
// instead of two, and no cancellation near the curve's zero.
inline __m128 evenCurveFromTanh (__m128 t1) noexcept
{
    return _mm_div_ps (_mm_mul_ps (t1, _mm_set1_ps (kSlopeRatio)),
                       _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (t1, _mm_set1_ps (kTanhOfBias))));
}

// The model stage for one oversampled sample (the reference for the fast forms).
inline float stage (State& s, float x, float driveGain, float tubeHarmonics, float compensation) noexcept
{
    float y = s.tubeLowPass.process (x);
    y = s.tubeLowDip.process (y);
    const float a = y * driveGain;
    const float t1 = std::tanh (a);
    const float e = evenCurve (a);
    return (t1 + (e - t1) * tubeHarmonics) * compensation;
}

inline void designFixedFilters (State& s, double fs)
{
    using namespace FilterDesigns;
    s.tubeLowPass.setCoefficients (lowPass (kLowPassHz, fs, kButterworthDivisor));
    s.tubeLowDip.setCoefficients (peaking (kLowDipHz, fs, kLowDipDivisor, 0.0));
}

// Tube loses up to 3 dB at 40 Hz as the drive rises.
inline BiquadCoeffs lowDipFor (float normalisedDrive, double fs)
{
    return FilterDesigns::peaking (kLowDipHz, fs, kLowDipDivisor, kLowDipDbAtFullDrive * normalisedDrive);
}
} // namespace TubeModel
