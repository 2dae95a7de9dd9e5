#pragma once

// Eight-lane runs of SLEEF's 3.5-ulp tanh and atan, from a translation unit of
// their own built for AVX2. Call them only when the processor has AVX2
// (VectorMath::hasAvx2). They read and write numValues rounded up to a
// multiple of eight, so buffers need that much room.
namespace VectorMath::Avx2
{
void tanhRun (const float* in, float* out, int numValues) noexcept;
void atanRun (const float* in, float* out, int numValues) noexcept;

// Two stereo biquads in series, without a glide, in one four-lane register:
// lanes [first L, first R, second L, second R], the second two frames behind the
// first. Same double-precision operations in the same order as the two-lane
// filters, each result rounded to single precision, so results are bit
// identical. Planar channels in, interleaved pairs out.
struct BiquadPair
{
    alignas (32) double b0[4], b1[4], b2[4], a1[4], a2[4], z1[4], z2[4];
};

void biquadPairRun (BiquadPair& f, const float* in0, const float* in1, float* pairs, int numFrames) noexcept;
} // namespace VectorMath::Avx2
