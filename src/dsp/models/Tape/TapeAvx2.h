#pragma once

#include "dsp/VectorMathAvx2.h"

// Tape's AVX2 kernels (TapeAvx2.cpp, built for AVX2): call them only through
// the AVX2 kernel table.
namespace TapeModel::Avx2
{
using VectorMath::Avx2::BiquadPair;
using VectorMath::Avx2::DcPair;
using VectorMath::Avx2::NextPair;

// atan ((x * U) * pi / 2) over interleaved pairs, frame i using driveGain[i >> shift]
// (shift at least 1): Tape's curve, its scaling in the same pass.
void scaledAtanRun (const float* in, const float* driveGain, int shift, float* out, int numFrames) noexcept;

// Mono: the same over the left values only, the right ones, which only the
// spare state takes, as zero.
void scaledAtanLeftRun (const float* in, const float* driveGain, int shift, float* out, int numFrames) noexcept;

// Tape's memory after the curve, both channels in the low two lanes.
struct MemoryLanes
{
    alignas (16) float envelope[4], follower[4], lag[4], attack[4], release[4], lagCoeff[4];
};

// Tape after its curve, in place on interleaved pairs of the curve's output:
// scaling by 2 / pi and scale (W), the memory over the whole run, then
// tapeHighCut and tapeLowPass in one four-lane register and the DC blocker.
// scale and width (0.12 x d) hold one value per base-rate sample, frame i using
// entry i >> shift (shift at least 1). Same operations in the same order as the per-frame stages.
// Given next, that run's filters go alongside, as biquadPairRun.
void afterCurveRun (BiquadPair& f, DcPair& dc, MemoryLanes& m, const float* scale, const float* width, int shift,
                    float* pairs, int numFrames, const NextPair& next = {}) noexcept;

// Mono: the same for the left lanes only (TapeMonoAvx2.cpp), the memory a few
// frames ahead of the filters in one loop, this run's two filters and the next
// run's in one register, one channel each. The right lanes' state is left as it
// was (only the spare state has them) and their outputs are zero.
void afterCurveRunMono (BiquadPair& f, DcPair& dc, MemoryLanes& m, const float* scale, const float* width, int shift,
                        float* pairs, int numFrames, const NextPair& next = {}) noexcept;
} // namespace TapeModel::Avx2
