#pragma once

// Tube's curve numbers, read by its per-sample step, its two-lane kernels and
// its AVX2 file (which may include nothing but this).
namespace TubeModel
{
inline constexpr float kBias = 0.25f;
inline constexpr float kTanhOfBias = 0.24491866f; // tanh (0.25)
inline constexpr float kSlopeAtBias = 0.940015f;  // 1 - tanh^2 (0.25)
inline constexpr float kSlopeRatio = 0.99999982f; // (1 - tanh^2 (0.25)) / 0.940015 in float
} // namespace TubeModel
