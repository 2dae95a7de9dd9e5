#pragma once

#include "dsp/VectorMathAvx2.h"

// Tube's AVX2 kernels (TubeAvx2.cpp, built for AVX2): call them only through
// the AVX2 kernel table.
namespace TubeModel::Avx2
{
using VectorMath::Avx2::BiquadPair;
using VectorMath::Avx2::DcPair;
using VectorMath::Avx2::NextPair;

// The base-rate values of a run, frame i using entry i >> shift (shift at least 1).
struct CurveValues
{
    const float* driveGain;
    const float* harmonics;
    const float* compensation;
    int shift;
};

// Tube's curve over interleaved pairs: tanh of the input times the drive gain,
// the blend with the biased curve and the compensation, in one pass.
void curveRun (const float* in, float* out, int numFrames, const CurveValues& values) noexcept;

// Mono: the same over the left values of the pairs only, eight frames a
// register, back into pairs with zero on the right (which only the spare state
// reads).
void curveRunLeft (const float* in, float* out, int numFrames, const CurveValues& values) noexcept;

// The DC blocker in place on interleaved pairs; given next, that run's filters
// ahead of the curve go alongside, as biquadPairRun.
void dcRun (DcPair& dc, float* pairs, int numFrames, const NextPair& next = {}) noexcept;
} // namespace TubeModel::Avx2
