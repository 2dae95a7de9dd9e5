// Transformer's kernels: the low boost, tanh over the whole run, then the step limit, the low cut and the tail;
// with AVX2 the part after the curve runs four lanes wide (TransformerAvx2.cpp), in mono on the one channel's
// lanes (TransformerMonoAvx2.cpp).
#include "dsp/models/Transformer/TransformerKernels.h"

#include "dsp/ChannelState.h"
#include "dsp/ModelKernels.h"
#include "dsp/models/KernelParts.h"
#include "dsp/models/Transformer/Transformer.h"
#include "dsp/models/Transformer/TransformerAvx2.h"

namespace ModelKernels
{
namespace
{
// Leaves tanh (y x driveGain + bias) in out: the first lambda forms the argument with the gain of
// base-rate sample j, the second takes tanh in place. The curve's value at 0 is still in the
// result; transformerPost takes it off before the compensation.
template <bool Wide>
void transformerCurves (const float* in, float* out, int numBaseSamples, int factor, const BaseRateValues& values,
                        bool mono) noexcept
{
    const __m128 bias = _mm_set1_ps (TransformerModel::kBias);

    curvePass (
        in, out, numBaseSamples, factor, mono,
        [&] (__m128 y, int j) { return _mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (values.driveGain[j])), bias); },
        [] (float* curveValues, int numValues) noexcept { tanhRun (curveValues, curveValues, numValues, Wide); });
}

// The step limit of both channels in the low two float lanes.
inline __m128 slewLimit (__m128& last, __m128 t, __m128 m, __m128 minusM) noexcept
{
    // Both outcomes are computed and the masks choose, so there is no branch. With last 0, m 0.5
    // and t 0.8 held for two frames, the first gives 0.5 and the second, now only 0.3 away, gives
    // 0.8.
    const __m128 delta = _mm_sub_ps (t, last);
    const __m128 v = select4 (_mm_cmpgt_ps (delta, m), _mm_add_ps (last, m),
                              select4 (_mm_cmplt_ps (delta, minusM), _mm_sub_ps (last, m), t));
    last = v;
    return v;
}

// One limit per base-rate sample, which the AVX2 loops look up as limit[i >> shift]. At normalised
// drive 1 it is (0.5 - 0.28) = 0.22 times slewRateScale.
inline void stepLimits (float* limit, const BaseRateValues& values, int numBaseSamples, float slewRateScale) noexcept
{
    for (int j = 0; j < numBaseSamples; ++j)
        limit[j] = TransformerModel::stepLimit (values.normalisedDrive[j], slewRateScale);
}

// Takes this run from curve values to output and, alongside, moves pre through the next run's
// nextFrames. The low cut and held values go back to the channel states here; pre and the DC
// blocker are left for the caller to store.
template <typename Biquad, bool Wide, typename Pre>
[[gnu::always_inline]] inline void transformerPost (ChannelState& left, ChannelState& right, Tail& tail, float* curve,
                                                    int numBaseSamples, int factor, const BaseRateValues& values,
                                                    float slewRateScale, Pre& pre, int nextFrames,
                                                    StereoCoefficients* storage) noexcept
{
    Biquad lowCut (left.transformerLowCut, right.transformerLowCut, storage[0]);
    __m128 last = _mm_setr_ps (left.transformerLast, right.transformerLast, 0.0f, 0.0f);
    const __m128 offset = _mm_set1_ps (TransformerModel::kTanhOfBias);

    // afterCurveRun loads one set of coefficients for the whole run, so gliding filters must take
    // the loop further down.
    if constexpr (Wide && std::is_same_v<Biquad, StereoBiquadOf<false>>)
    {
        // The scaling over the whole run; then step limit, low cut and DC
        // blocker, with the next run's low boost in the same register;
        // then gain and clipper.
        const int shift = log2Factor (factor);
        // A unit is two stereo frames, four floats. Both frames share a base-rate sample because
        // the factor is even.
        const int units = numBaseSamples * factor / 2;
        alignas (16) float limit[kMaxBaseSamples];
        stepLimits (limit, values, numBaseSamples, slewRateScale);

        for (int u = 0; u < units; ++u)
        {
            // At factor 4 (shift 2), unit 3 starts at frame 6 and so uses compensation[1].
            const __m128 W = _mm_set1_ps (values.compensation[(2 * u) >> shift]);
            _mm_store_ps (curve + 4 * u, _mm_mul_ps (_mm_sub_ps (_mm_load_ps (curve + 4 * u), offset), W));
        }

        Avx2::BiquadPair f;
        // From here to fromWide the current filter memory is in f and dc, not in lowCut, pre.first
        // or tail.dc.
        toWide (f, lowCut, pre.first);
        Avx2::DcPair dc = toWide (tail.dc);
        alignas (16) float held[4];
        _mm_store_ps (held, last);
        TransformerModel::Avx2::afterCurveRun (f, dc, held, limit, shift, curve, 2 * units, pre.in0, pre.in1, pre.out,
                                               nextFrames);
        fromWide (f, lowCut, pre.first);
        fromWide (dc, tail.dc);

        // The DC blocker has already run inside afterCurveRun, so this finishes straight from
        // curve, without tail.block. When gainRun returns true, the whole run goes through
        // tail.finish from frame 0.
        if (Avx2::gainRun (curve, values.outputGain, shift, tail.out0, tail.out1, 2 * units, ModelTail::kClipKnee))
            for (int u = 0; u < units; ++u)
                tail.finish (_mm_load_ps (curve + 4 * u), _mm_set1_ps (values.outputGain[(2 * u) >> shift]), 2 * u);

        lowCut.store();
        left.transformerLast = held[0];
        right.transformerLast = held[1];
        return;
    }

    // j counts base-rate samples and i oversampled frames; limit, compensation and gain are
    // constant over the factor frames of one j.
    for (int j = 0, i = 0; j < numBaseSamples; ++j)
    {
        const float limit = TransformerModel::stepLimit (values.normalisedDrive[j], slewRateScale);
        const __m128 m = _mm_set1_ps (limit);
        const __m128 minusM = _mm_set1_ps (-limit);
        const __m128 W = _mm_set1_ps (values.compensation[j]);
        const __m128 g = _mm_set1_ps (values.outputGain[j]);

        for (int k = 0; k < factor; k += 2, i += 2)
        {
            const __m128 t = _mm_mul_ps (_mm_sub_ps (_mm_load_ps (curve + 2 * i), offset), W);
            // The frames must go in order, as the second is limited against the value the first
            // leaves in last. The upper lanes also pass through slewLimit, but only the low two
            // are converted for the filter.
            const __m128 v0 = slewLimit (last, t, m, minusM);
            const __m128 v1 = slewLimit (last, _mm_movehl_ps (t, t), m, minusM);
            const __m128d y0 = lowCut.processRounded (_mm_cvtps_pd (v0));
            const __m128d y1 = lowCut.processRounded (_mm_cvtps_pd (v1));
            tail.finish (tail.block (y0, y1), g, i);

            // Two frames are taken on one test, so nextFrames has to be even.
            if (i < nextFrames)
            {
                pre.frame (i);
                pre.frame (i + 1);
            }
        }
    }

    // The rest of a longer next run: with 32 frames here and 64 next, the loop above covers 0 to
    // 31 and this one 32 to 63.
    for (int i = numBaseSamples * factor; i < nextFrames; ++i)
        pre.frame (i);

    lowCut.store();
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, last);
    left.transformerLast = lanes[0];
    right.transformerLast = lanes[1];
}

template <bool Glide, bool Wide>
void runTransformer (const Run& r) noexcept
{
    using Biquad = StereoBiquadOf<Glide>;
    // Only one filter sits ahead of the curve: the second slot is NoFilter, and its member
    // argument just repeats the first.
    PreFilters<Biquad, NoFilter, Wide> pre (r.left, r.right, &ChannelState::transformerLowBoost,
                                            &ChannelState::transformerLowBoost, r.scratch.coefficients);
    prepare (pre, r);
    transformerCurves<Wide> (r.scratch.prefiltered, r.scratch.curve, r.numBaseSamples, r.factor, r.values, r.mono);
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    // The low cut's coefficients start at entry 2, apart from the ones handed to pre at the start
    // of the same array.
    transformerPost<Biquad, Wide> (r.left, r.right, tail, r.scratch.curve, r.numBaseSamples, r.factor, r.values,
                                   r.slewRateScale, pre, r.nextFrames, r.scratch.coefficients + 2);
    // Stored only now, because transformerPost has moved the low boost on through the next run's
    // frames.
    pre.store();
    tail.dc.store();
}

// Mono on AVX2 without a glide: the curve over the left values, left packed,
// then the left channel alone after it (TransformerMonoAvx2.cpp) and its gain
// eight frames a register.
[[gnu::noinline]] void runTransformerMonoWide (const Run& r) noexcept
{
    using Biquad = StereoBiquadOf<false>;
    PreFilters<Biquad, NoFilter, true> pre (r.left, r.right, &ChannelState::transformerLowBoost,
                                            &ChannelState::transformerLowBoost, r.scratch.coefficients);
    prepare (pre, r);

    const BaseRateValues& values = r.values;
    float* const curve = r.scratch.curve;
    const int shift = log2Factor (r.factor);
    const int numFrames = r.numBaseSamples * r.factor;
    // Frame i lands at curve[i], not at curve[2 * i] as in stereo. The count is rounded up to a
    // multiple of eight, so 20 frames write 24 values and curve needs room for them.
    TransformerModel::Avx2::scaledTanhLeftRun (r.scratch.prefiltered, values.driveGain, shift, TransformerModel::kBias,
                                               curve, numFrames);
    alignas (16) float limit[kMaxBaseSamples];
    stepLimits (limit, values, r.numBaseSamples, r.slewRateScale);

    Biquad lowCut (r.left.transformerLowCut, r.right.transformerLowCut, r.scratch.coefficients[2]);
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    Avx2::BiquadPair f;
    toWide (f, lowCut, pre.first);
    Avx2::DcPair dc = toWide (tail.dc);
    // Only the left value is loaded; the other lanes are zero and are not written back.
    alignas (16) float held[4] = { r.left.transformerLast };
    // Offset and compensation go along because afterCurveRunMono does the scaling itself, where
    // the stereo path scales curve beforehand.
    const TransformerModel::Avx2::MonoRun run {
        limit,   values.compensation, shift, TransformerModel::kTanhOfBias, curve, numFrames, pre.in0,
        pre.out, r.nextFrames
    };
    TransformerModel::Avx2::afterCurveRunMono (f, dc, held, run);
    fromWide (f, lowCut, pre.first);
    fromWide (dc, tail.dc);

    // Four packed frames a step. The last step can be short, hence frames.count: 3 samples at
    // factor 2 make 6 frames, and the step at 4 has two left.
    if (Avx2::gainRunLeft (curve, values.outputGain, shift, tail.out0, numFrames, ModelTail::kClipKnee))
        for (int i = 0; i < numFrames; i += 4)
        {
            const MonoFrames frames (i, numFrames, r.factor);
            tail.finishLeft (frames.load (curve, i), frames.values (values.outputGain), i, frames.count);
        }

    lowCut.store();
    // The right channel's held value stays as it was.
    r.left.transformerLast = held[0];
    pre.store();
    tail.dc.store();
}

template <bool Wide>
void transformer (const Run& r) noexcept
{
    // A glide in either filter of either channel decides first, so a gliding mono run also takes
    // the general two-channel form; the mono kernel has fixed coefficients only.
    if (anyGlides (r.left, r.right, { &ChannelState::transformerLowBoost, &ChannelState::transformerLowCut }))
        runTransformer<true, Wide> (r);
    else if (Wide && r.mono)
        runTransformerMonoWide (r);
    else
        runTransformer<false, Wide> (r);
}

// Accepts every pair of channel states, whatever they hold.
bool always (const ChannelState&, const ChannelState&) noexcept { return true; }
} // namespace

// Transformer's low boost ahead of the curve and its low cut after it leave
// room for each other: every run takes the next one's low boost alongside.
ModelKernel transformerKernel (InstructionSet set) noexcept
{
    // kMaxBaseSamples is also the size of the limit arrays above, which hold one entry per
    // base-rate sample: a longer run would write past them.
    return { set == InstructionSet::avx2 ? transformer<true> : transformer<false>, kMaxBaseSamples, always };
}
} // namespace ModelKernels
