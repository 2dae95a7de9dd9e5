#include "dsp/ModelKernels.h"

#include "dsp/VectorMath.h"
#include "dsp/models/KernelParts.h"
#include "dsp/models/Models.h"

#include <utility>

namespace ModelKernels
{
namespace
{
template <size_t... M>
KernelTable makeTable (InstructionSet set, std::index_sequence<M...>) noexcept
{
    return { set, { kModels[M].kernel (set)... } };
}

KernelTable makeTable (InstructionSet set) noexcept
{
    return makeTable (set, std::make_index_sequence<kNumModelTypes>());
}
} // namespace

const KernelTable& tableFor (InstructionSet set) noexcept
{
    static const KernelTable sse2 = makeTable (InstructionSet::sse2);
    static const KernelTable avx2 = VectorMath::hasAvx2 ? makeTable (InstructionSet::avx2) : sse2;
    return set == InstructionSet::avx2 ? avx2 : sse2;
}

void process (const KernelTable& table, ChannelState* states, int numChannels, ModelType type, float* const* channels,
              int numBaseSamples, int factor, const BaseRateValues& values, double dcCoeff, float slewRateScale,
              Scratch& scratch, const NextRun& next) noexcept
{
    ChannelState& left = states[0];

    // Mono runs the right lane on silence through a spare state, so that
    // channelStates[1] stays untouched.
    const bool stereo = numChannels > 1;

    if (! stereo)
        scratch.spareState = ChannelState();

    ChannelState& right = stereo ? states[1] : scratch.spareState;
    const auto& kernel = table[type];

    // Whether the previous call already ran this run through the filters ahead of the curve.
    const bool prefiltered = scratch.prefilteredType == indexOf (type);
    // Whether the filters let this call take the next run's along, asked only when there is one.
    const bool overlaps = next.channels != nullptr && kernel.overlapsNextRun != nullptr
                          && kernel.overlapsNextRun (left, right);
    const int nextFrames = overlaps ? next.numBaseSamples * factor : 0;
    scratch.prefilteredType = nextFrames > 0 ? indexOf (type) : -1;

    const Run r { left,
                  right,
                  channels[0],
                  stereo ? channels[1] : scratch.silence,
                  channels[0],
                  stereo ? channels[1] : scratch.discard,
                  nextFrames > 0 ? next.channels[0] : nullptr,
                  nextFrames > 0 ? (stereo ? next.channels[1] : scratch.silence) : nullptr,
                  nextFrames,
                  numBaseSamples,
                  factor,
                  prefiltered,
                  values,
                  dcCoeff,
                  slewRateScale,
                  scratch,
                  ! stereo };

    kernel.run (r);
}
} // namespace ModelKernels
