#pragma once

#include "dsp/ChannelState.h"
#include "dsp/InstructionSet.h"
#include "dsp/StereoBiquad.h"
#include "dsp/VectorMathAvx2.h"
#include "dsp/models/BaseRateValues.h"
#include "dsp/models/ModelKernel.h"
#include "dsp/models/ModelType.h"
#include "dsp/models/Models.h"
#include "dsp/models/Tape/TapeScratch.h"

// The model step of every model over a run of oversampled samples at once:
// the recursive parts (filters, followers, DC blockers) run sample by sample,
// both channels side by side, and the stateless curves run over the whole run
// in vectors. Same operations in the same precision as
// SaturationModels::modelStep applied sample by sample. Each model's kernels
// live beside its per-sample step in dsp/models/; this is the dispatch.
namespace ModelKernels
{
inline constexpr int kMaxFactor = 8;
inline constexpr int kMaxValues = kMaxBaseSamples * kMaxFactor * 2;

// Interleaved working space (sample i of channel c at i * numChannels + c).
struct Scratch
{
    // Room for a last eight-lane vector past the end.
    alignas (32) float prefiltered[kMaxValues + 8] {};
    alignas (32) float curve[kMaxValues + 8] {};

    // The right lane's input, output and state when only one channel runs.
    alignas (16) float silence[kMaxBaseSamples * kMaxFactor] {};
    alignas (16) float discard[kMaxBaseSamples * kMaxFactor] {};
    ChannelState spareState;

    // Coefficients of the filters ahead of the curve and after it.
    StereoCoefficients coefficients[4];

    // Tape's own (dsp/models/Tape/TapeScratch.h).
    TapeModel::Scratch tape;

    // The model whose next run is already in prefiltered, or -1.
    int prefilteredType = -1;
};

// The run that follows in the same chunk, if any (same layout as channels).
struct NextRun
{
    float* const* channels = nullptr;
    int numBaseSamples = 0;
};

// The kernels of every model, indexed by model type, for one instruction set.
struct KernelTable
{
    InstructionSet instructionSet;
    ModelKernel models[kNumModelTypes];

    const ModelKernel& operator[] (ModelType type) const noexcept { return models[indexOf (type)]; }
};

// The table for an instruction set; the portable one where the processor
// lacks the set asked for.
const KernelTable& tableFor (InstructionSet set) noexcept;

// Runs the model step in place over numBaseSamples x factor samples of each
// channel (numChannels 1 or 2, numBaseSamples up to the model's run length).
// Given the next run of the chunk, its filters ahead of the curve may run
// alongside this run's filters after it, and the next call, which must be for
// that run, goes on from there; without one, a call stands alone.
void process (const KernelTable& table, ChannelState* states, int numChannels, ModelType type, float* const* channels,
              int numBaseSamples, int factor, const BaseRateValues& values, double dcCoeff, float slewRateScale,
              Scratch& scratch, const NextRun& next = {}) noexcept;
} // namespace ModelKernels
