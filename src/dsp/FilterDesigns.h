#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/RampedBiquad.h"

// Coefficient designs, normalised so that a0 = 1. D is the bandwidth divisor
// (2Q): alpha = sin(w0) / D.
namespace FilterDesigns
{
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kButterworthDivisor = 1.41421356;

// Corners at or above Nyquist make the designs unstable (host rates of 20 kHz or
// less at 2x); keep every corner just below half the filter's own rate.
inline double limitCorner (double f0, double fs) noexcept { return std::min (f0, 0.45 * fs); }

inline BiquadCoeffs normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

inline BiquadCoeffs peaking (double f0, double fs, double D, double gainDb) noexcept
{
    const double w0 = 2.0 * kPi * limitCorner (f0, fs) / fs;
    const double c = std::cos (w0), alpha = std::sin (w0) / D;
    const double A = std::pow (10.0, gainDb / 40.0);
    return normalise (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

inline BiquadCoeffs lowShelf (double f0, double fs, double D, double gainDb) noexcept
{
    const double w0 = 2.0 * kPi * limitCorner (f0, fs) / fs;
    const double c = std::cos (w0), alpha = std::sin (w0) / D;
    const double A = std::pow (10.0, gainDb / 40.0);
    const double s = 2.0 * std::sqrt (A) * alpha;
    return normalise (A * ((A + 1.0) - (A - 1.0) * c + s), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                      A * ((A + 1.0) - (A - 1.0) * c - s), (A + 1.0) + (A - 1.0) * c + s,
                      -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - s);
}

inline BiquadCoeffs highShelf (double f0, double fs, double D, double gainDb) noexcept
{
    const double w0 = 2.0 * kPi * limitCorner (f0, fs) / fs;
    const double c = std::cos (w0), alpha = std::sin (w0) / D;
    const double A = std::pow (10.0, gainDb / 40.0);
    const double s = 2.0 * std::sqrt (A) * alpha;
    return normalise (A * ((A + 1.0) + (A - 1.0) * c + s), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                      A * ((A + 1.0) + (A - 1.0) * c - s), (A + 1.0) - (A - 1.0) * c + s,
                      2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - s);
}

inline BiquadCoeffs lowPass (double f0, double fs, double D) noexcept
{
    const double w0 = 2.0 * kPi * limitCorner (f0, fs) / fs;
    const double c = std::cos (w0), alpha = std::sin (w0) / D;
    return normalise ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

// The tilt tone control at the host rate: shelves at 700 Hz moving by up to
// 4 dB each in opposite directions, lows down and highs up for positive tone.
inline constexpr double kTiltCornerHz = 700.0;
inline constexpr double kTiltShelfDb = 4.0;

inline BiquadCoeffs tiltLowShelf (float tone, double fs) noexcept
{
    return lowShelf (kTiltCornerHz, fs, kButterworthDivisor, -kTiltShelfDb * tone);
}

inline BiquadCoeffs tiltHighShelf (float tone, double fs) noexcept
{
    return highShelf (kTiltCornerHz, fs, kButterworthDivisor, kTiltShelfDb * tone);
}

// 20 ms glides, never shorter than 8 samples.
inline int rampLengthFor (double fs) noexcept { return std::max ((int) (fs * 0.02), 8); }
} // namespace FilterDesigns
