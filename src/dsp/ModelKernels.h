#pragma once

#include <emmintrin.h>

#include "dsp/ChannelState.h"
#include "dsp/InstructionSet.h"
#include "dsp/StereoBiquad.h"
#include "dsp/VectorMathAvx2.h"

// The model step of every model over a run of oversampled samples at once:
// the recursive parts (filters, followers, DC blockers) run sample by sample,
// both channels side by side, and the stateless curves run over the whole run
// in four-lane vectors. Same operations in the same precision as
// SaturationModels::modelStep applied sample by sample.
namespace ModelKernels
{
inline constexpr int kMaxBaseSamples = 64;
inline constexpr int kMaxFactor = 8;
inline constexpr int kMaxValues = kMaxBaseSamples * kMaxFactor * 2;

// What the model step holds for the oversampled samples of each base-rate sample.
struct BaseRateValues
{
    // One spare entry so that two base-rate samples can always be read as a pair.
    alignas (16) float U[kMaxBaseSamples + 1] {};
    alignas (16) float d[kMaxBaseSamples + 1] {};
    alignas (16) float h[kMaxBaseSamples + 1] {};
    alignas (16) float W[kMaxBaseSamples + 1] {};
    alignas (16) float g[kMaxBaseSamples + 1] {};
};

// Interleaved working space (sample i of channel c at i * numChannels + c).
struct Scratch
{
    // Room for a last eight-lane vector past the end.
    alignas (32) float prefiltered[kMaxValues + 8] {};
    alignas (32) float curve[kMaxValues + 8] {};
    alignas (32) float work[kMaxValues + 8] {};

    // The right lane's input, output and state when only one channel runs.
    alignas (16) float silence[kMaxBaseSamples * kMaxFactor] {};
    alignas (16) float discard[kMaxBaseSamples * kMaxFactor] {};
    ChannelState spareState;

    // Coefficients of the filters ahead of the curve and after it.
    StereoCoefficients coefficients[4];

    // Tape's four-lane filters, DC blocker and memory where the processor has
    // AVX2 and nothing glides: loaded from the channel states by a call that
    // does not go on from the previous one, kept for the calls that follow in
    // the chunk, written back by a call without a next run.
    struct TapeWide
    {
        VectorMath::Avx2::BiquadPair post, pre;
        VectorMath::Avx2::DcPair dc;
        VectorMath::Avx2::TapeMemoryLanes memory;
    } tapeWide;

    // The model whose next run is already in prefiltered, or -1.
    int prefilteredType = -1;
};

// The run that follows in the same chunk, if any (same layout as channels).
struct NextRun
{
    float* const* channels = nullptr;
    int numBaseSamples = 0;
};

// Tube's biased curve (tanh (a + 0.25) - tanh (0.25)) / (1 - tanh^2 (0.25)) from
// t1 = tanh (a) alone: by the addition formula it equals
// t1 (1 - T^2) / (0.940015 (1 + t1 T)) with T = 0.24491866, the float constants
// of the direct form. One tanh per sample instead of two, and no cancellation
// near the curve's zero.
inline __m128 tubeEvenCurveFromTanh (__m128 t1) noexcept
{
    const __m128 tanhBias = _mm_set1_ps (0.24491866f);
    const __m128 slopeRatio = _mm_set1_ps (0.99999982f); // (1 - T^2) / 0.940015
    return _mm_div_ps (_mm_mul_ps (t1, slopeRatio), _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (t1, tanhBias)));
}

struct Run;

// What the engine runs for one model on one instruction set.
struct ModelKernel
{
    void (*run) (const Run&) noexcept;

    // Base-rate samples per call (at most kMaxBaseSamples).
    int runLength;

    // Whether a call for these states takes the next run's filters ahead of
    // the curve alongside its own work; null: never.
    bool (*overlapsNextRun) (const ChannelState& left, const ChannelState& right) noexcept;
};

// The kernels of every model, indexed by model type, for one instruction set.
struct KernelTable
{
    InstructionSet instructionSet;
    ModelKernel models[4];
};

// The table for an instruction set; the portable one where the processor
// lacks the set asked for.
const KernelTable& tableFor (InstructionSet set) noexcept;

// Runs the model step in place over numBaseSamples x factor samples of each
// channel (numChannels 1 or 2, numBaseSamples up to kMaxBaseSamples). Given the
// next run of the chunk, its filters ahead of the curve run alongside this run's
// filters after it, and the next call, which must be for that run, goes on
// from there; without one, a call stands alone.
void process (const KernelTable& table, ChannelState* states, int numChannels, int type, float* const* channels,
              int numBaseSamples, int factor, const BaseRateValues& values, double dcCoeff, float slewRateScale,
              Scratch& scratch, const NextRun& next = {}) noexcept;
} // namespace ModelKernels
