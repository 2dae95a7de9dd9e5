// Tube's kernels: the filters ahead of the curve, tanh over the whole run, then the blend and the tail.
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

template <bool Wide>
void tubeCurves (const float* in, float* out, int numBaseSamples, int factor, const BaseRateValues& values,
                 bool mono) noexcept
{
    curvePass (
        in, out, numBaseSamples, factor, mono,
        [&] (__m128 y, int j) { return _mm_mul_ps (y, _mm_set1_ps (values.driveGain[j])); },
        [] (float* values, int numValues) noexcept { tanhRun (values, values, numValues, Wide); });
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

template <bool Glide, bool Wide>
void runTube (const Run& r) noexcept
{
    using Biquad = StereoBiquadOf<Glide>;
    PreFilters<Biquad, Biquad, Wide> pre (r.left, r.right, &ChannelState::tubeLowPass, &ChannelState::tubeLowDip,
                                          r.scratch.coefficients);
    prepare (pre, r);
    tubeCurves<Wide> (r.scratch.prefiltered, r.scratch.curve, r.numBaseSamples, r.factor, r.values, r.mono);
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    tubePost (tail, r.scratch.curve, r.numBaseSamples, r.factor, r.values, pre, r.nextFrames);
    pre.store();
    tail.dc.store();
}

template <bool Wide>
void tube (const Run& r) noexcept
{
    if (anyGlides (r.left, r.right, { &ChannelState::tubeLowPass, &ChannelState::tubeLowDip }))
        runTube<true, Wide> (r);
    else
        runTube<false, Wide> (r);
}
} // namespace

// Tube's recursions ahead of the curve and after it leave no room for each
// other, so its runs never overlap; AVX2 only widens its tanh.
ModelKernel tubeKernel (InstructionSet set) noexcept
{
    return { set == InstructionSet::avx2 ? tube<true> : tube<false>, kMaxBaseSamples, nullptr };
}
} // namespace ModelKernels
