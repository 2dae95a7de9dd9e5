#pragma once

#include "dsp/VectorMathAvx2.h"
#include "dsp/models/BaseRateValues.h"
#include "dsp/models/Tape/TapeAvx2.h"

namespace TapeModel
{
// Oversampled frames of one run at most (the largest factor is 8).
inline constexpr int kMaxRunFrames = kMaxBaseSamples * 8;

// What Tape keeps in the model kernels' scratch.
struct Scratch
{
    // The four-lane filters, DC blocker and memory on the AVX2 table when
    // nothing glides: loaded from the channel states by a call that does not go
    // on from the previous one, kept for the calls that follow in the chunk,
    // written back by a call without a next run.
    VectorMath::Avx2::BiquadPair post, pre;
    VectorMath::Avx2::DcPair dc;
    Avx2::MemoryLanes memory;

    // The two-lane step's frames as pairs of doubles between its passes: the
    // memory's output, which the DC blocker's replaces, and the next run's input.
    // Converted in the memory pass, which waits on its recursions, they leave
    // the filter loop, bound by its operations, fewer to do.
    alignas (16) double pairs[2 * kMaxRunFrames];
    alignas (16) double nextPairs[2 * kMaxRunFrames];
};
} // namespace TapeModel
