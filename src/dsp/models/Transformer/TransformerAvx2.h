#pragma once

#include "dsp/VectorMathAvx2.h"

// Transformer's AVX2 kernel (TransformerAvx2.cpp, built for AVX2): call it only
// through the AVX2 kernel table.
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
} // namespace TransformerModel::Avx2
