#pragma once

// Eight-lane runs of SLEEF's 3.5-ulp tanh and atan, from a translation unit of
// their own built for AVX2. Call them only when the processor has AVX2
// (VectorMath::hasAvx2). They read and write numValues rounded up to a
// multiple of eight, so buffers need that much room.
namespace VectorMath::Avx2
{
void tanhRun (const float* in, float* out, int numValues) noexcept;
void atanRun (const float* in, float* out, int numValues) noexcept;

// atan ((x * U) * pi / 2) over interleaved pairs, frame i using U[i >> shift]
// (shift at least 1): Tape's curve, its scaling in the same pass.
void scaledAtanRun (const float* in, const float* U, int shift, float* out, int numFrames) noexcept;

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

// A DcBlocker per channel, both lanes, with its pole.
struct DcPair
{
    alignas (16) double x1[2], y1[2];
    double R;
};

// Tape's memory after the curve, both channels in the low two lanes.
struct TapeMemoryLanes
{
    alignas (16) float envelope[4], follower[4], lag[4], attack[4], release[4], lagCoeff[4];
};

// Another run's two filters to go alongside: planar channels in, pairs out.
struct NextPair
{
    BiquadPair* filters = nullptr;
    const float* in0 = nullptr;
    const float* in1 = nullptr;
    float* out = nullptr;
    int numFrames = 0;
};

// Tape after its curve, in place on interleaved pairs of the curve's output:
// scaling by 2 / pi and scale (W), the memory over the whole run, then
// tapeHighCut and tapeLowPass in one four-lane register and the DC blocker.
// scale and width (0.12 x d) hold one value per base-rate sample, frame i using
// entry i >> shift. Same operations in the same order as the per-frame stages.
// Given next, that run's filters go alongside, as biquadPairRun.
void tapeAfterCurveRun (BiquadPair& f, DcPair& dc, TapeMemoryLanes& m, const float* scale, const float* width,
                        int shift, float* pairs, int numFrames, const NextPair& next = {}) noexcept;

// Transformer after its curve, in place on interleaved pairs of (curve - offset)
// x W: the step limit (last: both channels' held value, limit[i >> shift] the
// limit of frame i), transformerLowCut in lanes 0 and 1 and the DC blocker;
// beside it the next run's transformerLowBoost in lanes 2 and 3, planar
// channels in, pairs out. Same operations in the same order as the two-lane
// forms.
void transformerAfterCurveRun (BiquadPair& f, DcPair& dc, float* last, const float* limit, int shift, float* pairs,
                               int numFrames, const float* next0, const float* next1, float* nextPairs,
                               int nextFrames) noexcept;
// Interleaved pairs times the output gain (gain[i >> shift] for frame i) into
// planar channels; true if any value reaches the knee, in which case the
// caller runs the clipper over the run instead.
bool gainRun (const float* pairs, const float* gain, int shift, float* out0, float* out1, int numFrames,
              float knee) noexcept;
} // namespace VectorMath::Avx2
