// Tube's kernels: the filters ahead of the curve, tanh over the whole run, then the blend and the tail.
#include "dsp/models/Tube/TubeKernels.h"

#include "dsp/ChannelState.h"
#include "dsp/ModelKernels.h"
#include "dsp/models/KernelParts.h"
#include "dsp/models/Tube/Tube.h"
#include "dsp/models/Tube/TubeAvx2.h"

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

bool tubeGlides (const ChannelState& left, const ChannelState& right) noexcept
{
    return anyGlides (left, right, { &ChannelState::tubeLowPass, &ChannelState::tubeLowDip });
}

// Tube where the processor has AVX2 and no filter glides: the filters ahead of
// the curve in one four-lane register (unless the previous call ran them), the
// curve and blend in one pass, then the DC blocker with the next run's filters
// ahead of the curve alongside, then the gain.
void runTubeWide (const Run& r) noexcept
{
    using C = ChannelState;
    const int frames = r.numBaseSamples * r.factor;
    Avx2::BiquadPair pre;
    loadPair (pre, r.left, r.right, &C::tubeLowPass, &C::tubeLowDip);

    if (! r.prefiltered)
        Avx2::biquadPairRun (pre, r.in0, r.in1, r.scratch.prefiltered, frames);

    const int shift = log2Factor (r.factor);
    const TubeModel::Avx2::CurveValues curveValues { r.values.driveGain, r.values.tubeHarmonics, r.values.compensation,
                                                     shift };
    (r.mono ? TubeModel::Avx2::curveRunLeft : TubeModel::Avx2::curveRun) (r.scratch.prefiltered, r.scratch.curve,
                                                                          frames, curveValues);

    Avx2::DcPair dc;
    dc.x1[0] = r.left.modelDc.x1, dc.x1[1] = r.right.modelDc.x1;
    dc.y1[0] = r.left.modelDc.y1, dc.y1[1] = r.right.modelDc.y1;
    dc.R = r.dcCoeff;
    TubeModel::Avx2::NextPair next;

    if (r.nextFrames > 0)
        next = { &pre, r.next0, r.next1, r.scratch.prefiltered, r.nextFrames };

    TubeModel::Avx2::dcRun (dc, r.scratch.curve, frames, next);
    r.left.modelDc.x1 = dc.x1[0], r.right.modelDc.x1 = dc.x1[1];
    r.left.modelDc.y1 = dc.y1[0], r.right.modelDc.y1 = dc.y1[1];
    storePair (pre, r.left, r.right, &C::tubeLowPass, &C::tubeLowDip);

    // The clipper only for a run that reaches its knee.
    if (Avx2::gainRun (r.scratch.curve, r.values.outputGain, shift, r.out0, r.out1, frames, ModelTail::kClipKnee))
    {
        Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);

        for (int u = 0; u < frames / 2; ++u)
            tail.finish (_mm_load_ps (r.scratch.curve + 4 * u), _mm_set1_ps (r.values.outputGain[(2 * u) >> shift]),
                         2 * u);
    }
}

void tubeTwoLane (const Run& r) noexcept
{
    if (tubeGlides (r.left, r.right))
        runTubeFor<true, false> (r);
    else
        runTubeFor<false, false> (r);
}

// Mono takes the four-lane form too: its overlapped runs beat the packed mono path.
void tubeFourLane (const Run& r) noexcept
{
    if (tubeGlides (r.left, r.right))
        runTubeFor<true, true> (r);
    else
        runTubeWide (r);
}

// The four-lane form overlaps runs only while no filter glides: the glide path does not.
bool tubeOverlaps (const ChannelState& left, const ChannelState& right) noexcept { return ! tubeGlides (left, right); }
} // namespace

// On the SSE2 table Tube's recursions ahead of the curve and after it leave no
// room for each other, so its runs never overlap there.
ModelKernel tubeKernel (InstructionSet set) noexcept
{
    if (set == InstructionSet::avx2)
        return { tubeFourLane, kMaxBaseSamples, tubeOverlaps };

    return { tubeTwoLane, kMaxBaseSamples, nullptr };
}
} // namespace ModelKernels
