// Tube's kernels: the filters ahead of the curve, tanh over the whole run, then the blend and the tail.
#include "dsp/models/Tube/TubeKernels.h"

#include "dsp/ChannelState.h"
#include "dsp/ModelKernels.h"
#include "dsp/models/KernelParts.h"
#include "dsp/models/Tube/Tube.h"

namespace ModelKernels
{
namespace
{
inline __m128 tubeBlend (__m128 t1, __m128 h, __m128 W) noexcept
{
    const __m128 e = TubeModel::evenCurveFromTanh (t1);
    const __m128 blend = _mm_add_ps (t1, _mm_mul_ps (_mm_sub_ps (e, t1), h));
    return _mm_mul_ps (blend, W);
}

inline auto tubeScale (const BaseRateValues& values) noexcept
{
    return [&values] (__m128 y, int j) noexcept { return _mm_mul_ps (y, _mm_set1_ps (values.driveGain[j])); };
}

template <bool Wide>
void tubeTanh (float* values, int numValues) noexcept
{
    tanhRun (values, values, numValues, Wide);
}

// Tube after its curve: blend, then the tail; the next run's filters ahead of
// the curve alongside.
template <typename Pre>
[[gnu::always_inline]] inline void tubePost (Tail& tail, const float* curve, int numBaseSamples, int factor,
                                             const BaseRateValues& values, Pre& pre, int nextFrames) noexcept
{
    for (int j = 0, i = 0; j < numBaseSamples; ++j)
    {
        const __m128 h = _mm_set1_ps (values.tubeHarmonics[j]);
        const __m128 W = _mm_set1_ps (values.compensation[j]);
        const __m128 g = _mm_set1_ps (values.outputGain[j]);

        for (int k = 0; k < factor; k += 2, i += 2)
        {
            tail.finish (tail.block (tubeBlend (_mm_load_ps (curve + 2 * i), h, W)), g, i);

            if (i < nextFrames)
            {
                pre.frame (i);
                pre.frame (i + 1);
            }
        }
    }

    for (int i = numBaseSamples * factor; i < nextFrames; ++i)
        pre.frame (i);
}

// Mono: the same over four consecutive frames of the one channel at a time, from
// the curve's values packed (frame i at i); the DC blocker frame by frame.
template <typename Pre>
[[gnu::always_inline]] inline void tubePostMono (Tail& tail, const float* curve, int numBaseSamples, int factor,
                                                 const BaseRateValues& values, Pre& pre, int nextFrames) noexcept
{
    const int numFrames = numBaseSamples * factor;

    for (int i = 0; i < numFrames; i += 4)
    {
        const MonoFrames frames (i, numFrames, factor);
        const __m128 blend = tubeBlend (frames.load (curve, i), frames.values (values.tubeHarmonics),
                                        frames.values (values.compensation));
        tail.finishLeft (tail.blockLeft (blend, frames.count), frames.values (values.outputGain), i, frames.count);

        for (int k = i; k < std::min (i + 4, nextFrames); ++k)
            pre.frame (k);
    }

    for (int i = numFrames; i < nextFrames; ++i)
        pre.frame (i);
}

// Stereo and mono each in a function of its own, so that neither loop shapes the other's code.
template <bool Glide, bool Wide>
[[gnu::noinline]] void runTube (const Run& r) noexcept
{
    using Biquad = StereoBiquadOf<Glide>;
    PreFilters<Biquad, Biquad, Wide> pre (r.left, r.right, &ChannelState::tubeLowPass, &ChannelState::tubeLowDip,
                                          r.scratch.coefficients);
    prepare (pre, r);
    curveRun (r.scratch.prefiltered, r.scratch.curve, r.numBaseSamples, r.factor, tubeScale (r.values));
    tubeTanh<Wide> (r.scratch.curve, r.numBaseSamples * r.factor * 2);
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    tubePost (tail, r.scratch.curve, r.numBaseSamples, r.factor, r.values, pre, r.nextFrames);
    pre.store();
    tail.dc.store();
}

template <bool Glide, bool Wide>
[[gnu::noinline]] void runTubeMono (const Run& r) noexcept
{
    using Biquad = StereoBiquadOf<Glide>;
    PreFilters<Biquad, Biquad, Wide> pre (r.left, r.right, &ChannelState::tubeLowPass, &ChannelState::tubeLowDip,
                                          r.scratch.coefficients);
    prepare (pre, r);
    leftCurvePass (r.scratch.prefiltered, r.scratch.curve, r.numBaseSamples, r.factor, tubeScale (r.values),
                   tubeTanh<Wide>);
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    tubePostMono (tail, r.scratch.curve, r.numBaseSamples, r.factor, r.values, pre, r.nextFrames);
    pre.store();
    tail.dc.store();
}

template <bool Glide, bool Wide>
void runTubeFor (const Run& r) noexcept
{
    if (r.mono)
        runTubeMono<Glide, Wide> (r);
    else
        runTube<Glide, Wide> (r);
}

template <bool Wide>
void tube (const Run& r) noexcept
{
    if (anyGlides (r.left, r.right, { &ChannelState::tubeLowPass, &ChannelState::tubeLowDip }))
        runTubeFor<true, Wide> (r);
    else
        runTubeFor<false, Wide> (r);
}
} // namespace

// Tube's recursions ahead of the curve and after it leave no room for each
// other, so its runs never overlap; AVX2 only widens its tanh.
ModelKernel tubeKernel (InstructionSet set) noexcept
{
    return { set == InstructionSet::avx2 ? tube<true> : tube<false>, kMaxBaseSamples, nullptr };
}
} // namespace ModelKernels
