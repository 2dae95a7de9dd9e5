// Tape's kernels: the filters ahead of the curve, the arctangent over the whole run, then the memory, the
// filters after the curve and the tail; with AVX2 the filters run four lanes wide and the part after the
// curve in TapeAvx2.cpp.
#include "dsp/models/Tape/TapeKernels.h"

#include "dsp/ChannelState.h"
#include "dsp/ModelKernels.h"
#include "dsp/models/KernelParts.h"
#include "dsp/models/Tape/Tape.h"
#include "dsp/models/Tape/TapeAvx2.h"

namespace ModelKernels
{
static_assert (TapeModel::kMaxRunFrames == kMaxBaseSamples * kMaxFactor);

namespace
{
template <bool Wide>
void tapeCurves (const float* in, float* out, int numBaseSamples, int factor, const BaseRateValues& values) noexcept
{
    if constexpr (Wide)
        return TapeModel::Avx2::scaledAtanRun (in, values.driveGain, log2Factor (factor), out, numBaseSamples * factor);

    const __m128 halfPi = _mm_set1_ps (TapeModel::kHalfPi);

    curveRun (in, out, numBaseSamples, factor,
              [&] (__m128 y, int j) { return _mm_mul_ps (_mm_mul_ps (y, _mm_set1_ps (values.driveGain[j])), halfPi); });

    atanRun (out, out, numBaseSamples * factor * 2, Wide);
}

// Tape's memory after the curve, both channels in the low two float lanes:
// envelope, backlash follower and lag.
struct TapeMemory
{
    __m128 envelope, follower, lag, attack, release, lagCoeff;

    [[gnu::always_inline]] TapeMemory (const ChannelState& l, const ChannelState& r) noexcept
        : envelope (_mm_setr_ps (l.tapeEnvelope, r.tapeEnvelope, 0.0f, 0.0f)),
          follower (_mm_setr_ps (l.tapeFollower, r.tapeFollower, 0.0f, 0.0f)),
          lag (_mm_setr_ps (l.tapeLag, r.tapeLag, 0.0f, 0.0f)),
          attack (_mm_setr_ps (l.tapeAttackCoeff, r.tapeAttackCoeff, 0.0f, 0.0f)),
          release (_mm_setr_ps (l.tapeReleaseCoeff, r.tapeReleaseCoeff, 0.0f, 0.0f)),
          lagCoeff (_mm_setr_ps (l.tapeLagCoeff, r.tapeLagCoeff, 0.0f, 0.0f))
    {
    }

    [[gnu::always_inline]] void store (ChannelState& l, ChannelState& r) const noexcept
    {
        alignas (16) float lanes[3][4];
        _mm_store_ps (lanes[0], envelope);
        _mm_store_ps (lanes[1], follower);
        _mm_store_ps (lanes[2], lag);
        l.tapeEnvelope = lanes[0][0], r.tapeEnvelope = lanes[0][1];
        l.tapeFollower = lanes[1][0], r.tapeFollower = lanes[1][1];
        l.tapeLag = lanes[2][0], r.tapeLag = lanes[2][1];
    }

    // Into the four-lane form's memory.
    [[gnu::always_inline]] void store (TapeModel::Avx2::MemoryLanes& m) const noexcept
    {
        _mm_store_ps (m.envelope, envelope);
        _mm_store_ps (m.follower, follower);
        _mm_store_ps (m.lag, lag);
        _mm_store_ps (m.attack, attack);
        _mm_store_ps (m.release, release);
        _mm_store_ps (m.lagCoeff, lagCoeff);
    }

    // sat: the curve's output for one frame, level its magnitude; width: 0.12 x d.
    // attackXorRelease: the two coefficients' bits xored, so that choosing one
    // takes two operations.
    [[gnu::always_inline]] inline __m128 process (__m128 sat, __m128 level, __m128 width,
                                                  __m128 attackXorRelease) noexcept
    {
        const __m128 coeff = _mm_xor_ps (_mm_and_ps (_mm_cmpgt_ps (level, envelope), attackXorRelease), release);
        envelope = _mm_add_ps (envelope, _mm_mul_ps (_mm_sub_ps (level, envelope), coeff));

        const __m128 lvl = _mm_min_ps (envelope, _mm_set1_ps (1.0f));
        const __m128 w = _mm_mul_ps (_mm_mul_ps (width, lvl), lvl);

        // Rising past the band drags the follower up; else falling past it drags it down.
        follower = _mm_max_ps (_mm_sub_ps (sat, w), follower);
        follower = _mm_min_ps (_mm_add_ps (sat, w), follower);

        lag = _mm_add_ps (lag, _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (follower, sat), lag), lagCoeff));
        return _mm_add_ps (sat, lag);
    }

    // The scaling by 2 / pi and W and the memory over a run of pairs, the frames
    // of a base-rate sample sharing its values, into out as doubles; beside it the
    // next run's first nextFrames input frames (planar) into nextOut as doubles.
    [[gnu::always_inline]] inline void run (const float* curve, int numBaseSamples, int factor,
                                            const BaseRateValues& values, double* out, const float* next0,
                                            const float* next1, double* nextOut, int nextFrames) noexcept
    {
        const __m128 twoOverPi = _mm_set1_ps (TapeModel::kTwoOverPi);
        const __m128 attackXorRelease = _mm_xor_ps (attack, release);

        for (int j = 0; j < numBaseSamples; ++j)
        {
            const __m128 width = _mm_set1_ps (TapeModel::kBacklashWidth * values.normalisedDrive[j]);
            const __m128 scale = _mm_set1_ps (values.compensation[j]);

            for (int k = 0, i = j * factor; k < factor; k += 2, i += 2, curve += 4, out += 4)
            {
                const __m128 sat = _mm_mul_ps (_mm_mul_ps (_mm_load_ps (curve), twoOverPi), scale);
                const __m128 level = abs4 (sat);
                const __m128 v0 = process (sat, level, width, attackXorRelease);
                const __m128 v1 = process (_mm_movehl_ps (sat, sat), _mm_movehl_ps (level, level), width,
                                           attackXorRelease);
                _mm_store_pd (out, _mm_cvtps_pd (v0));
                _mm_store_pd (out + 2, _mm_cvtps_pd (v1));

                if (i + 2 <= nextFrames)
                {
                    _mm_store_pd (nextOut + 2 * i, _mm_cvtps_pd (loadFrame (next0, next1, i)));
                    _mm_store_pd (nextOut + 2 * i + 2, _mm_cvtps_pd (loadFrame (next0, next1, i + 1)));
                }
            }
        }

        // The next run's odd last frame, if it ends within this run.
        if ((nextFrames & 1) != 0 && nextFrames < numBaseSamples * factor)
            _mm_store_pd (nextOut + 2 * (nextFrames - 1), _mm_cvtps_pd (loadFrame (next0, next1, nextFrames - 1)));
    }
};

// Tape after its curve on the two-lane path, in three passes over the run: the
// memory (its recursions alone, two frames a step, sharing a base-rate sample),
// which also widens its output and the next run's input to doubles; then
// tapeHighCut, tapeLowPass and the DC blocker frame by frame, with the next
// run's filters ahead of the curve (nextFrames of them, none while a filter
// glides) alongside, so that the five recursions overlap; then gain and clipper.
// Few states live in each pass, so they stay in registers.
template <typename Biquad, typename Pre>
[[gnu::always_inline]] inline void tapePost (ChannelState& left, ChannelState& right, Tail& tail, const float* curve,
                                             int numBaseSamples, int factor, const BaseRateValues& values,
                                             StereoCoefficients* storage, Pre& pre, int nextFrames,
                                             TapeModel::Scratch& scratch) noexcept
{
    const int shift = log2Factor (factor);
    const int frames = numBaseSamples * factor;
    double* const memoryOut = scratch.pairs;
    double* const nextIn = scratch.nextPairs;

    {
        TapeMemory memory (left, right);
        memory.run (curve, numBaseSamples, factor, values, memoryOut, pre.in0, pre.in1, nextIn, nextFrames);
        memory.store (left, right);
    }

    Biquad highCut (left.tapeHighCut, right.tapeHighCut, storage[0]);
    Biquad lowPass (left.tapeLowPass, right.tapeLowPass, storage[1]);
    StereoDcBlocker& dc = tail.dc;

    auto filterFrame = [&] (int i) {
        const __m128d y = lowPass.processRounded (highCut.processRounded (_mm_load_pd (memoryOut + 2 * i)));
        _mm_store_pd (memoryOut + 2 * i, dc.process (y));
    };

    auto preFrame = [&] (int k) {
        const __m128d x = _mm_load_pd (nextIn + 2 * k);
        ::storePair (pre.out + 2 * k, pre.second.processRounded (pre.first.processRounded (x)));
    };

    const int common = std::min (frames, nextFrames);
    int i = 0;

    // Two frames a step, so that the states change registers without moves.
    for (; i + 2 <= common; i += 2)
    {
        preFrame (i);
        filterFrame (i);
        preFrame (i + 1);
        filterFrame (i + 1);
    }

    for (; i < common; ++i)
    {
        preFrame (i);
        filterFrame (i);
    }

    for (; i < frames; ++i)
        filterFrame (i);

    for (; i < nextFrames; ++i)
        pre.frame (i);

    highCut.store();
    lowPass.store();

    auto pairAt = [memoryOut] (int k) {
        return _mm_movelh_ps (_mm_cvtpd_ps (_mm_load_pd (memoryOut + 2 * k)),
                              _mm_cvtpd_ps (_mm_load_pd (memoryOut + 2 * k + 2)));
    };
    auto gainAt = [&values, shift] (int k) { return _mm_set1_ps (values.outputGain[k >> shift]); };
    int k = 0;

    // From 4x, four frames of one base-rate sample a step, one store per channel (at 2x
    // the pairs measured faster).
    if (factor >= 4)
    {
        for (; k < frames; k += 4)
        {
            const __m128 g = gainAt (k);
            tail.finishTwoPairs (pairAt (k), pairAt (k + 2), g, g, k);
        }
    }

    for (; k < frames; k += 2)
        tail.finish (pairAt (k), gainAt (k), k);
}

// Tape where the processor has AVX2 and no filter glides: the filters ahead of
// the curve (unless the previous call ran them), the curve, then the memory,
// the filters after the curve and the DC blocker with the next run's filters
// ahead of the curve alongside, then the gain. The four-lane state stays in the
// scratch from call to call of a chunk.
void runTapeWide (const Run& r) noexcept
{
    auto& w = r.scratch.tape;
    const int frames = r.numBaseSamples * r.factor;

    if (! r.prefiltered)
    {
        using C = ChannelState;
        loadPair (w.pre, r.left, r.right, &C::tapeLowPeak, &C::tapeHighBoost);
        loadPair (w.post, r.left, r.right, &C::tapeHighCut, &C::tapeLowPass);
        w.dc.x1[0] = r.left.modelDc.x1, w.dc.x1[1] = r.right.modelDc.x1;
        w.dc.y1[0] = r.left.modelDc.y1, w.dc.y1[1] = r.right.modelDc.y1;
        w.dc.R = r.dcCoeff;
        TapeMemory (r.left, r.right).store (w.memory);
        Avx2::biquadPairRun (w.pre, r.in0, r.in1, r.scratch.prefiltered, frames);
    }

    if (r.mono)
        TapeModel::Avx2::scaledAtanLeftRun (r.scratch.prefiltered, r.values.driveGain, log2Factor (r.factor),
                                            r.scratch.curve, frames);
    else
        tapeCurves<true> (r.scratch.prefiltered, r.scratch.curve, r.numBaseSamples, r.factor, r.values);

    alignas (16) float width[kMaxBaseSamples];

    for (int j = 0; j < r.numBaseSamples; ++j)
        width[j] = TapeModel::kBacklashWidth * r.values.normalisedDrive[j];

    TapeModel::Avx2::NextPair next;

    if (r.nextFrames > 0)
        next = { &w.pre, r.next0, r.next1, r.scratch.prefiltered, r.nextFrames };

    const int shift = log2Factor (r.factor);
    (r.mono ? TapeModel::Avx2::afterCurveRunMono : TapeModel::Avx2::afterCurveRun) (w.post, w.dc, w.memory,
                                                                                    r.values.compensation, width, shift,
                                                                                    r.scratch.curve, frames, next);

    // The clipper only for a run that reaches its knee.
    if (Avx2::gainRun (r.scratch.curve, r.values.outputGain, shift, r.out0, r.out1, frames, ModelTail::kClipKnee))
    {
        Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);

        for (int u = 0; u < frames / 2; ++u)
            tail.finish (_mm_load_ps (r.scratch.curve + 4 * u), _mm_set1_ps (r.values.outputGain[(2 * u) >> shift]),
                         2 * u);
    }

    if (r.nextFrames == 0)
    {
        using C = ChannelState;
        storePair (w.pre, r.left, r.right, &C::tapeLowPeak, &C::tapeHighBoost);
        storePair (w.post, r.left, r.right, &C::tapeHighCut, &C::tapeLowPass);
        r.left.modelDc.x1 = w.dc.x1[0], r.right.modelDc.x1 = w.dc.x1[1];
        r.left.modelDc.y1 = w.dc.y1[0], r.right.modelDc.y1 = w.dc.y1[1];
        r.left.tapeEnvelope = w.memory.envelope[0], r.right.tapeEnvelope = w.memory.envelope[1];
        r.left.tapeFollower = w.memory.follower[0], r.right.tapeFollower = w.memory.follower[1];
        r.left.tapeLag = w.memory.lag[0], r.right.tapeLag = w.memory.lag[1];
    }
}

// Tape with its two-lane filters; the four-lane form is runTapeWide.
template <bool Glide, bool Wide>
void runTape (const Run& r) noexcept
{
    using Biquad = StereoBiquadOf<Glide>;
    PreFilters<Biquad, Biquad, Wide> pre (r.left, r.right, &ChannelState::tapeLowPeak, &ChannelState::tapeHighBoost,
                                          r.scratch.coefficients);
    prepare (pre, r);
    tapeCurves<Wide> (r.scratch.prefiltered, r.scratch.curve, r.numBaseSamples, r.factor, r.values);
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    tapePost<Biquad> (r.left, r.right, tail, r.scratch.curve, r.numBaseSamples, r.factor, r.values,
                      r.scratch.coefficients + 2, pre, r.nextFrames, r.scratch.tape);
    pre.store();
    tail.dc.store();
}

bool tapeGlides (const ChannelState& left, const ChannelState& right) noexcept
{
    using C = ChannelState;
    return anyGlides (left, right, { &C::tapeLowPeak, &C::tapeHighBoost, &C::tapeHighCut, &C::tapeLowPass });
}

// Both forms overlap runs only while no filter glides: the glide path does not.
bool tapeOverlaps (const ChannelState& left, const ChannelState& right) noexcept { return ! tapeGlides (left, right); }

void tapeTwoLane (const Run& r) noexcept
{
    if (tapeGlides (r.left, r.right))
        runTape<true, false> (r);
    else
        runTape<false, false> (r);
}

void tapeFourLane (const Run& r) noexcept
{
    if (tapeGlides (r.left, r.right))
        runTape<true, true> (r);
    else
        runTapeWide (r);
}

// Where Tape keeps its four-lane state in the scratch from run to run, its
// shorter runs cost little and leave less of its filters' work without a
// partner at the ends of a chunk.
constexpr int kFourLaneRunLength = 32;

// On the two-lane path a chunk's first run's filters ahead of the curve and its last
// run's after it have no partner; runs of 128 oversampled frames (64 base-rate samples
// at 2x, 32 at 4x, 16 at 8x) leave less of them alone at 4x and 8x than 64 base-rate
// samples, for set-ups that shorter runs at 2x do not repay.
constexpr int kTwoLaneRunFrames = 128;
} // namespace

ModelKernel tapeKernel (InstructionSet set) noexcept
{
    if (set == InstructionSet::avx2)
        return { tapeFourLane, kFourLaneRunLength, tapeOverlaps };

    return { tapeTwoLane, kMaxBaseSamples, tapeOverlaps, kTwoLaneRunFrames };
}
} // namespace ModelKernels
