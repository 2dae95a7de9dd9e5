#pragma once

// Eight-lane runs of SLEEF's 3.5-ulp tanh and atan and four-lane filter runs,
// from a translation unit of their own built for AVX2. Call them only through
// the AVX2 kernel table (dsp/ModelKernels.h), which exists only where the
// processor has AVX2. The runs of tanh and atan read and write numValues
// rounded up to a multiple of eight, so buffers need that much room.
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

// Another run's two filters to go alongside: planar channels in, pairs out.
struct NextPair
{
    BiquadPair* filters = nullptr;
    const float* in0 = nullptr;
    const float* in1 = nullptr;
    float* out = nullptr;
    int numFrames = 0;
};

// A DcBlocker per channel, both lanes, with its pole.
struct DcPair
{
    alignas (16) double x1[2], y1[2];
    double R;
};

// Interleaved pairs times the output gain (gain[i >> shift] for frame i) into
// planar channels; true if any value reaches the knee, in which case the
// caller runs the clipper over the run instead.
bool gainRun (const float* pairs, const float* gain, int shift, float* out0, float* out1, int numFrames,
              float knee) noexcept;

// Mono: the same over one channel's values packed (frame i at values[i]) into out.
bool gainRunLeft (const float* values, const float* gain, int shift, float* out, int numFrames, float knee) noexcept;
} // namespace VectorMath::Avx2
