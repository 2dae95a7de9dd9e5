#pragma once

// Tape's numbers, read by its per-sample step, its two-lane kernels and its
// AVX2 file (which may include nothing but this).
namespace TapeModel
{
inline constexpr float kHalfPi = 1.5707964f;    // curve input scale: unit slope at zero
inline constexpr float kTwoOverPi = 0.6366198f; // curve output scale: approaches +-1
inline constexpr float kBacklashWidth = 0.12f;  // band half-width at full drive and level

inline constexpr double kAttackSeconds = 0.0005;
inline constexpr double kReleaseSeconds = 0.025;
inline constexpr double kLagCutoffHz = 12000.0;

inline constexpr double kLowPeakHz = 75.0;
inline constexpr double kLowPeakDivisor = 1.6;
inline constexpr double kLowPeakDb = 0.8;
inline constexpr double kHighShelfHz = 3500.0;
inline constexpr double kHighShelfDb = 3.5; // boost ahead of the curve, the same cut after it
inline constexpr double kLowPassStartHz = 15000.0;
inline constexpr double kLowPassHz = 20000.0;    // at drive 0
inline constexpr double kLowPassDropHz = 6000.0; // lower by this much at full drive
} // namespace TapeModel
