#pragma once

#include <cmath>

// Transistor: an offset cubic with hard limits, f(clamp(c, -1, 1)) - f(0.03)
// with f(u) = 1.5u - 0.5u^3 for c = x U + 0.03, and a crossover dip around zero
// that deepens with drive. No filters, no memory.
namespace TransistorModel
{
inline constexpr float kBias = 0.03f;
inline constexpr float kLinear = 1.5f; // also the curve's small-signal slope
inline constexpr float kCubic = 0.5f;
inline constexpr float kCentre = 0.044986498f; // f(0.03)
inline constexpr float kFloor = -1.0449865f;   // f(-1) - f(0.03)
inline constexpr float kCrossoverDepth = 0.1f; // gain dip at zero at full drive
inline constexpr float kCrossoverMinimum = 0.000001f;
inline constexpr float kCrossoverBand = 0.15f;
inline constexpr float kCrossoverBandSquared = 0.0225f;

// The curve at c = a + 0.03.
inline float curveAt (float c) noexcept
{
    if (c < -1.0f)
        return kFloor;

    const float u = std::fmin (c, 1.0f);
    return kLinear * u - kCubic * u * u * u - kCentre;
}

// The curve of a driven sample a.
inline float curve (float a) noexcept { return curveAt (a + kBias); }

// The model stage for one oversampled sample (the reference for the fast forms).
inline float stage (float x, float driveGain, float normalisedDrive, float compensation) noexcept
{
    float v = curveAt (std::fma (x, driveGain, kBias)) * compensation;

    // Crossover dip: gain 1 - k at zero, back to 1 at |v| = 0.15.
    const float k = kCrossoverDepth * normalisedDrive;

    if (! (k < kCrossoverMinimum) && std::fabs (v) < kCrossoverBand)
    {
        const float q = 1.0f - v * v / kCrossoverBandSquared;
        v = v * (1.0f - k * q * q);
    }

    return v;
}
} // namespace TransistorModel
