#pragma once

#include "dsp/VectorMathAvx2.h"

// Transformer's AVX2 kernels (TransformerAvx2.cpp and, for mono,
// TransformerMonoAvx2.cpp, built for AVX2): call them only through the AVX2
// kernel table.
namespace TransformerModel::Avx2
{
using VectorMath::Avx2::BiquadPair;
using VectorMath::Avx2::DcPair;

// Transformer after its curve, in place on interleaved pairs of (curve - offset)
// x W: the step limit (last: both channels' held value, limit[i >> shift] the
// limit of frame i), transformerLowCut in lanes 0 and 1 and the DC blocker;
// beside it the next run's transformerLowBoost in lanes 2 and 3, planar
// channels in, pairs out. Same operations in the same order as the two-lane
// forms.
void afterCurveRun (BiquadPair& f, DcPair& dc, float* last, const float* limit, int shift, float* pairs, int numFrames,
                    const float* next0, const float* next1, float* nextPairs, int nextFrames) noexcept;

// Mono: tanh (x U + bias) of the left values of interleaved pairs, frame i using
// driveGain[i >> shift] (shift at least 1), packed into out (frame i at i), as
// curvePass's mono form computes each value. Writes numFrames rounded up to a
// multiple of eight and reads as many pairs.
void scaledTanhLeftRun (const float* in, const float* driveGain, int shift, float bias, float* out,
                        int numFrames) noexcept;

// A mono run after the curve: the left channel's curve values packed (frame i
// at values[i]), in place; limit and compensation one value per base-rate
// sample, frame i using entry i >> shift; the next run's left input planar and
// its pairs out.
struct MonoRun
{
    const float* limit;
    const float* compensation;
    int shift;
    float offset; // the curve's value at 0, taken off before the compensation
    float* values;
    int numFrames;
    const float* next;
    float* nextPairs;
    int nextFrames;
};

// Mono (TransformerMonoAvx2.cpp): the same as afterCurveRun for the left lanes
// only, the scaling and step limit a few frames ahead of the filters in one
// loop, the low cut and the next run's low boost in one two-lane register, one
// channel each, the DC blocker in the low lane. The right lanes' state is left
// as it was (only the spare state has them); the next run's pairs get zero on
// the right.
void afterCurveRunMono (BiquadPair& f, DcPair& dc, float* last, const MonoRun& r) noexcept;
} // namespace TransformerModel::Avx2
