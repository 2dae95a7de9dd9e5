#pragma once

// Eight-lane runs of SLEEF's 3.5-ulp tanh and atan, from a translation unit of
// their own built for AVX2. Call them only when the processor has AVX2
// (VectorMath::hasAvx2). They read and write numValues rounded up to a
// multiple of eight, so buffers need that much room.
namespace VectorMath::Avx2
{
void tanhRun (const float* in, float* out, int numValues) noexcept;
void atanRun (const float* in, float* out, int numValues) noexcept;
} // namespace VectorMath::Avx2
