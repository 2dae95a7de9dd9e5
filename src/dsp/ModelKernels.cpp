#include "dsp/ModelKernels.h"

#include <cmath>
#include <type_traits>

#include "dsp/SaturationModels.h"
#include "dsp/StereoBiquad.h"
#include "dsp/VectorMath.h"

namespace ModelKernels
{
namespace
{
using namespace VectorMath;
using Filter = RampedBiquad ChannelState::*;

inline __m128 loadFrame (const float* left, const float* right, int i) noexcept
{
    return _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
}

struct NoFilter
{
    NoFilter (RampedBiquad&, RampedBiquad&, StereoCoefficients&) noexcept {}
    __m128d processRounded (__m128d x) const noexcept { return x; }
    void store() const noexcept {}
};

// Two stereo filters without a glide into and out of the four-lane form.
inline void toWide (Avx2::BiquadPair& f, const StereoBiquadOf<false>& first, const StereoBiquadOf<false>& second) noexcept
{
    const auto put = [] (double* lanes, __m128d a, __m128d b)
    {
        _mm_store_pd (lanes, a);
        _mm_store_pd (lanes + 2, b);
    };
    put (f.b0, first.c->b0, second.c->b0);
    put (f.b1, first.c->b1, second.c->b1);
    put (f.b2, first.c->b2, second.c->b2);
    put (f.a1, first.c->a1, second.c->a1);
    put (f.a2, first.c->a2, second.c->a2);
    put (f.z1, first.z1, second.z1);
    put (f.z2, first.z2, second.z2);
}

inline void fromWide (const Avx2::BiquadPair& f, StereoBiquadOf<false>& first, StereoBiquadOf<false>& second) noexcept
{
    first.z1 = _mm_load_pd (f.z1);
    second.z1 = _mm_load_pd (f.z1 + 2);
    first.z2 = _mm_load_pd (f.z2);
    second.z2 = _mm_load_pd (f.z2 + 2);
}

// The filters ahead of the curve, frame by frame: planar channels in,
// interleaved pairs out. Loaded once per call, they filter this run (unless the
// previous call did) and then the next run, alongside the filters after the curve.
template <typename First, typename Second, bool Wide>
struct PreFilters
{
    First first;
    Second second;
    const float* in0 = nullptr;
    const float* in1 = nullptr;
    float* out = nullptr;

    [[gnu::always_inline]] PreFilters (ChannelState& left, ChannelState& right, Filter a, Filter b,
                                       StereoCoefficients* storage) noexcept
        : first (left.*a, right.*a, storage[0]), second (left.*b, right.*b, storage[1])
    {
    }

    [[gnu::always_inline]] void setRun (const float* left, const float* right, float* pairs) noexcept
    {
        in0 = left;
        in1 = right;
        out = pairs;
    }

    [[gnu::always_inline]] inline void frame (int i) noexcept
    {
        storePair (out + 2 * i, second.processRounded (first.processRounded (_mm_cvtps_pd (loadFrame (in0, in1, i)))));
    }

    [[gnu::always_inline]] void run (int numFrames) noexcept
    {
        if constexpr (Wide && std::is_same_v<First, StereoBiquadOf<false>> && std::is_same_v<Second, StereoBiquadOf<false>>)
            return runWide (numFrames);

        for (int i = 0; i < numFrames; ++i)
            frame (i);
    }

    // Both filters in one four-lane register, the second two frames behind.
    void runWide (int numFrames) noexcept
    {
        Avx2::BiquadPair f;
        toWide (f, first, second);
        Avx2::biquadPairRun (f, in0, in1, out, numFrames);
        fromWide (f, first, second);
    }

    [[gnu::always_inline]] void store() noexcept
    {
        first.store();
        second.store();
    }
};

inline int log2Factor (int factor) noexcept
{
    return factor == 2 ? 1 : (factor == 4 ? 2 : 3);
}

// Curves: four values (two frames of both channels) share one base-rate sample.
template <typename Curve>
void curveRun (const float* in, float* out, int numBaseSamples, int factor, Curve&& curve) noexcept
{
    const int vectorsPerBase = factor / 2;

    for (int j = 0, v = 0; j < numBaseSamples; ++j)
    {
        for (int q = 0; q < vectorsPerBase; ++q, v += 4)
            _mm_store_ps (out + v, curve (_mm_load_ps (in + v), j));
    }
}

inline __m128 tubeBlend (__m128 t1, __m128 h, __m128 W) noexcept
{
    const __m128 e = tubeEvenCurveFromTanh (t1);
    const __m128 blend = _mm_add_ps (t1, _mm_mul_ps (_mm_sub_ps (e, t1), h));
    return _mm_mul_ps (blend, W);
}

template <bool Wide>
void tubeCurves (const float* in, float* out, int numBaseSamples, int factor, const BaseRateValues& values) noexcept
{
    curveRun (in, out, numBaseSamples, factor, [&] (__m128 y, int j) {
        return _mm_mul_ps (y, _mm_set1_ps (values.U[j]));
    });

    tanhRun (out, out, numBaseSamples * factor * 2, Wide);
}

template <bool Wide>
void tapeCurves (const float* in, float* out, int numBaseSamples, int factor, const BaseRateValues& values) noexcept
{
    if constexpr (Wide)
        return Avx2::scaledAtanRun (in, values.U, log2Factor (factor), out, numBaseSamples * factor);

    const __m128 halfPi = _mm_set1_ps (1.5707964f);

    curveRun (in, out, numBaseSamples, factor, [&] (__m128 y, int j) {
        return _mm_mul_ps (_mm_mul_ps (y, _mm_set1_ps (values.U[j])), halfPi);
    });

    atanRun (out, out, numBaseSamples * factor * 2, Wide);
}

template <bool Wide>
void transformerCurves (const float* in, float* out, int numBaseSamples, int factor,
                        const BaseRateValues& values) noexcept
{
    const __m128 bias = _mm_set1_ps (0.05f);

    curveRun (in, out, numBaseSamples, factor, [&] (__m128 y, int j) {
        return _mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (values.U[j])), bias);
    });

    tanhRun (out, out, numBaseSamples * factor * 2, Wide);
}

// The common tail for two frames [L0 R0 L1 R1] of model-stage output: the DC
// blocker frame by frame, then output gain and safety clipper on all four
// values, back into the planar channels at frame i.
struct Tail
{
    StereoDcBlocker dc;
    float* out0;
    float* out1;

    [[gnu::always_inline]] Tail (ChannelState& left, ChannelState& right, double pole, float* left0,
                                 float* right0) noexcept
        : dc (left.modelDc, right.modelDc, pole), out0 (left0), out1 (right0)
    {
    }

    [[gnu::always_inline]] inline __m128 block (__m128 v) noexcept
    {
        const __m128d y0 = dc.process (_mm_cvtps_pd (v));
        const __m128d y1 = dc.process (_mm_cvtps_pd (_mm_movehl_ps (v, v)));
        return _mm_movelh_ps (_mm_cvtpd_ps (y0), _mm_cvtpd_ps (y1));
    }

    [[gnu::always_inline]] inline __m128 block (__m128d v0, __m128d v1) noexcept
    {
        const __m128d y0 = dc.process (v0);
        const __m128d y1 = dc.process (v1);
        return _mm_movelh_ps (_mm_cvtpd_ps (y0), _mm_cvtpd_ps (y1));
    }

    [[gnu::always_inline]] inline void finish (__m128 y, __m128 g, int i) noexcept
    {
        const __m128 knee = _mm_set1_ps (SaturationModels::kClipKnee);
        __m128 o = _mm_mul_ps (y, g);
        const __m128 magnitude = abs4 (o);
        const __m128 over = _mm_cmpnlt_ps (magnitude, knee);

        if (_mm_movemask_ps (over) != 0)
        {
            const __m128 range = _mm_set1_ps (SaturationModels::kClipRange);
            const __m128 t = tanh4 (_mm_div_ps (_mm_sub_ps (magnitude, knee), range));
            const __m128 clipped = _mm_or_ps (_mm_add_ps (knee, _mm_mul_ps (range, t)),
                                              _mm_and_ps (o, _mm_set1_ps (-0.0f)));
            o = select4 (over, clipped, o);
        }

        _mm_storel_pi (reinterpret_cast<__m64*> (out0 + i), _mm_shuffle_ps (o, o, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storel_pi (reinterpret_cast<__m64*> (out1 + i), _mm_shuffle_ps (o, o, _MM_SHUFFLE (3, 1, 3, 1)));
    }
};

// Tube after its curve: blend, then the tail; the next run's filters ahead of
// the curve alongside.
template <typename Pre>
[[gnu::always_inline]] inline void tubePost (Tail& tail, const float* curve, int numBaseSamples, int factor, const BaseRateValues& values, Pre& pre,
               int nextFrames) noexcept
{
    for (int j = 0, i = 0; j < numBaseSamples; ++j)
    {
        const __m128 h = _mm_set1_ps (values.h[j]);
        const __m128 W = _mm_set1_ps (values.W[j]);
        const __m128 g = _mm_set1_ps (values.g[j]);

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

// Transistor in one pass: curve, crossover and tail, straight from the planar channels.
[[gnu::always_inline]] inline void transistorRun (Tail& tail, const float* in0, const float* in1, int numBaseSamples, int factor,
                    const BaseRateValues& values) noexcept
{
    const __m128 bias = _mm_set1_ps (0.03f);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 minusOne = _mm_set1_ps (-1.0f);
    const __m128 floorValue = _mm_set1_ps (-1.0449865f);
    const __m128 linear = _mm_set1_ps (1.5f);
    const __m128 cubic = _mm_set1_ps (0.5f);
    const __m128 centre = _mm_set1_ps (0.044986498f);
    const __m128 band = _mm_set1_ps (0.15f);
    const __m128 bandSquared = _mm_set1_ps (0.0225f);

    for (int j = 0, i = 0; j < numBaseSamples; ++j)
    {
        const __m128 U = _mm_set1_ps (values.U[j]);
        const __m128 W = _mm_set1_ps (values.W[j]);
        const __m128 g = _mm_set1_ps (values.g[j]);
        const float k = 0.1f * values.d[j];
        const bool crossover = ! (k < 0.000001f);
        const __m128 kv = _mm_set1_ps (k);

        for (int n = 0; n < factor; n += 2, i += 2)
        {
            const __m128 x = _mm_unpacklo_ps (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (in0 + i))),
                                              _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (in1 + i))));
            const __m128 c = fusedMultiplyAdd4 (x, U, bias);
            const __m128 u = _mm_min_ps (c, one);
            const __m128 f = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (linear, u),
                                                     _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (cubic, u), u), u)),
                                         centre);
            __m128 v = _mm_mul_ps (select4 (_mm_cmplt_ps (c, minusOne), floorValue, f), W);

            if (crossover)
            {
                const __m128 inside = _mm_cmplt_ps (abs4 (v), band);
                const __m128 q = _mm_sub_ps (one, _mm_div_ps (_mm_mul_ps (v, v), bandSquared));
                const __m128 dipped = _mm_mul_ps (v, _mm_sub_ps (one, _mm_mul_ps (_mm_mul_ps (kv, q), q)));
                v = select4 (inside, dipped, v);
            }

            tail.finish (tail.block (v), g, i);
        }
    }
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
    [[gnu::always_inline]] void store (Avx2::TapeMemoryLanes& m) const noexcept
    {
        _mm_store_ps (m.envelope, envelope);
        _mm_store_ps (m.follower, follower);
        _mm_store_ps (m.lag, lag);
        _mm_store_ps (m.attack, attack);
        _mm_store_ps (m.release, release);
        _mm_store_ps (m.lagCoeff, lagCoeff);
    }

    // sat: the curve's output for one frame; width: 0.12 x d.
    [[gnu::always_inline]] inline __m128 process (__m128 sat, __m128 width) noexcept
    {
        const __m128 level = abs4 (sat);
        const __m128 coeff = select4 (_mm_cmpgt_ps (level, envelope), attack, release);
        envelope = _mm_add_ps (envelope, _mm_mul_ps (_mm_sub_ps (level, envelope), coeff));

        const __m128 lvl = _mm_min_ps (envelope, _mm_set1_ps (1.0f));
        const __m128 w = _mm_mul_ps (_mm_mul_ps (width, lvl), lvl);

        // Rising past the band drags the follower up; else falling past it drags it down.
        follower = _mm_max_ps (_mm_sub_ps (sat, w), follower);
        follower = _mm_min_ps (_mm_add_ps (sat, w), follower);

        lag = _mm_add_ps (lag, _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (follower, sat), lag), lagCoeff));
        return _mm_add_ps (sat, lag);
    }
};

// Tape after its curve on the two-lane path, in four stages a pair of frames
// apart: memory, high cut, low pass, tail; so the four recursions overlap. It
// never has a next run alongside: only the four-lane path overlaps runs. work
// holds a run of pairs between stages.
template <typename Biquad>
[[gnu::always_inline]] inline void tapePost (ChannelState& left, ChannelState& right, Tail& tail, float* curve, float* work, int numBaseSamples,
               int factor, const BaseRateValues& values, StereoCoefficients* storage) noexcept
{
    Biquad highCut (left.tapeHighCut, right.tapeHighCut, storage[0]);
    Biquad lowPass (left.tapeLowPass, right.tapeLowPass, storage[1]);
    TapeMemory memory (left, right);
    const __m128 twoOverPi = _mm_set1_ps (0.6366198f);
    const int shift = log2Factor (factor);
    const int units = numBaseSamples * factor / 2;

    auto filterPair = [] (Biquad& f, const float* in, float* out) {
        const __m128 v = _mm_load_ps (in);
        const __m128d y0 = f.processRounded (_mm_cvtps_pd (v));
        const __m128d y1 = f.processRounded (_mm_cvtps_pd (_mm_movehl_ps (v, v)));
        _mm_store_ps (out, _mm_movelh_ps (_mm_cvtpd_ps (y0), _mm_cvtpd_ps (y1)));
    };

    auto memoryStage = [&] (int u) {
        const int j = (2 * u) >> shift;
        const __m128 width = _mm_set1_ps (0.12f * values.d[j]);
        const __m128 sat = _mm_mul_ps (_mm_mul_ps (_mm_load_ps (curve + 4 * u), twoOverPi), _mm_set1_ps (values.W[j]));
        const __m128 v0 = memory.process (sat, width);
        const __m128 v1 = memory.process (_mm_movehl_ps (sat, sat), width);
        _mm_store_ps (curve + 4 * u, _mm_movelh_ps (v0, v1));
    };

    auto tailStage = [&] (int u) {
        const int j = (2 * u) >> shift;
        tail.finish (tail.block (_mm_load_ps (curve + 4 * u)), _mm_set1_ps (values.g[j]), 2 * u);
    };

    auto guardedStep = [&] (int u) {
        if (u < units)
            memoryStage (u);

        if (u >= 1 && u - 1 < units)
            filterPair (highCut, curve + 4 * (u - 1), work + 4 * (u - 1));

        if (u >= 2 && u - 2 < units)
            filterPair (lowPass, work + 4 * (u - 2), curve + 4 * (u - 2));

        if (u >= 3 && u - 3 < units)
            tailStage (u - 3);
    };

    int u = 0;

    for (; u < std::min (3, units); ++u)
        guardedStep (u);

    for (; u < units; ++u)
    {
        memoryStage (u);
        filterPair (highCut, curve + 4 * (u - 1), work + 4 * (u - 1));
        filterPair (lowPass, work + 4 * (u - 2), curve + 4 * (u - 2));
        tailStage (u - 3);
    }

    for (; u < units + 3; ++u)
        guardedStep (u);

    highCut.store();
    lowPass.store();
    memory.store (left, right);
}

// The step limit of both channels in the low two float lanes.
inline __m128 slewLimit (__m128& last, __m128 t, __m128 m, __m128 minusM) noexcept
{
    const __m128 delta = _mm_sub_ps (t, last);
    const __m128 v = select4 (_mm_cmpgt_ps (delta, m), _mm_add_ps (last, m),
                              select4 (_mm_cmplt_ps (delta, minusM), _mm_sub_ps (last, m), t));
    last = v;
    return v;
}

template <typename Biquad, bool Wide, typename Pre>
[[gnu::always_inline]] inline void transformerPost (ChannelState& left, ChannelState& right, Tail& tail, float* curve, int numBaseSamples,
                      int factor, const BaseRateValues& values, float slewRateScale, Pre& pre, int nextFrames,
                      StereoCoefficients* storage) noexcept
{
    Biquad lowCut (left.transformerLowCut, right.transformerLowCut, storage[0]);
    __m128 last = _mm_setr_ps (left.transformerLast, right.transformerLast, 0.0f, 0.0f);
    const __m128 offset = _mm_set1_ps (0.049958397f);

    if constexpr (Wide && std::is_same_v<Biquad, StereoBiquadOf<false>>)
    {
        // The scaling over the whole run; then step limit, low cut and DC
        // blocker, with the next run's low boost in the same register;
        // then gain and clipper.
        const int shift = log2Factor (factor);
        const int units = numBaseSamples * factor / 2;
        alignas (16) float limit[kMaxBaseSamples];

        for (int j = 0; j < numBaseSamples; ++j)
            limit[j] = (0.5f - 0.28f * values.d[j]) * slewRateScale;

        for (int u = 0; u < units; ++u)
        {
            const __m128 W = _mm_set1_ps (values.W[(2 * u) >> shift]);
            _mm_store_ps (curve + 4 * u, _mm_mul_ps (_mm_sub_ps (_mm_load_ps (curve + 4 * u), offset), W));
        }

        Avx2::BiquadPair f;
        toWide (f, lowCut, pre.first);
        Avx2::DcPair dc;
        _mm_store_pd (dc.x1, tail.dc.x1);
        _mm_store_pd (dc.y1, tail.dc.y1);
        _mm_store_sd (&dc.R, tail.dc.R);
        alignas (16) float held[4];
        _mm_store_ps (held, last);
        Avx2::transformerAfterCurveRun (f, dc, held, limit, shift, curve, 2 * units, pre.in0, pre.in1, pre.out,
                                        nextFrames);
        fromWide (f, lowCut, pre.first);
        tail.dc.x1 = _mm_load_pd (dc.x1);
        tail.dc.y1 = _mm_load_pd (dc.y1);

        if (Avx2::gainRun (curve, values.g, shift, tail.out0, tail.out1, 2 * units, SaturationModels::kClipKnee))
            for (int u = 0; u < units; ++u)
                tail.finish (_mm_load_ps (curve + 4 * u), _mm_set1_ps (values.g[(2 * u) >> shift]), 2 * u);

        lowCut.store();
        left.transformerLast = held[0];
        right.transformerLast = held[1];
        return;
    }

    for (int j = 0, i = 0; j < numBaseSamples; ++j)
    {
        const float limit = (0.5f - 0.28f * values.d[j]) * slewRateScale;
        const __m128 m = _mm_set1_ps (limit);
        const __m128 minusM = _mm_set1_ps (-limit);
        const __m128 W = _mm_set1_ps (values.W[j]);
        const __m128 g = _mm_set1_ps (values.g[j]);

        for (int k = 0; k < factor; k += 2, i += 2)
        {
            const __m128 t = _mm_mul_ps (_mm_sub_ps (_mm_load_ps (curve + 2 * i), offset), W);
            const __m128 v0 = slewLimit (last, t, m, minusM);
            const __m128 v1 = slewLimit (last, _mm_movehl_ps (t, t), m, minusM);
            const __m128d y0 = lowCut.processRounded (_mm_cvtps_pd (v0));
            const __m128d y1 = lowCut.processRounded (_mm_cvtps_pd (v1));
            tail.finish (tail.block (y0, y1), g, i);

            if (i < nextFrames)
            {
                pre.frame (i);
                pre.frame (i + 1);
            }
        }
    }

    for (int i = numBaseSamples * factor; i < nextFrames; ++i)
        pre.frame (i);

    lowCut.store();
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, last);
    left.transformerLast = lanes[0];
    right.transformerLast = lanes[1];
}
} // namespace

// What one call works on.
struct Run
{
    ChannelState& left;
    ChannelState& right;
    const float* in0;
    const float* in1;
    float* out0;
    float* out1;
    const float* next0;
    const float* next1;
    int nextFrames;
    int numBaseSamples;
    int factor;
    bool prefiltered;
    const BaseRateValues& values;
    double dcCoeff;
    float slewRateScale;
    Scratch& scratch;
};

namespace
{
template <typename Pre>
[[gnu::always_inline]] inline void prepare (Pre& pre, const Run& r) noexcept
{
    if (! r.prefiltered)
    {
        pre.setRun (r.in0, r.in1, r.scratch.prefiltered);
        pre.run (r.numBaseSamples * r.factor);
    }

    pre.setRun (r.next0, r.next1, r.scratch.prefiltered);
}

bool anyGlides (const ChannelState& left, const ChannelState& right, std::initializer_list<Filter> filters) noexcept
{
    for (auto f : filters)
        if (glides (left.*f) || glides (right.*f))
            return true;

    return false;
}

template <bool Glide, bool Wide>
void runTube (const Run& r) noexcept
{
    using Biquad = StereoBiquadOf<Glide>;
    PreFilters<Biquad, Biquad, Wide> pre (r.left, r.right, &ChannelState::tubeLowPass, &ChannelState::tubeLowDip,
                                    r.scratch.coefficients);
    prepare (pre, r);
    tubeCurves<Wide> (r.scratch.prefiltered, r.scratch.curve, r.numBaseSamples, r.factor, r.values);
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    tubePost (tail, r.scratch.curve, r.numBaseSamples, r.factor, r.values, pre, r.nextFrames);
    pre.store();
    tail.dc.store();
}

// Two of a channel pair's filters to and from the four-lane form.
void loadPair (Avx2::BiquadPair& f, const ChannelState& l, const ChannelState& r, Filter first, Filter second) noexcept
{
    const RampedBiquad* lanes[4] = { &(l.*first), &(r.*first), &(l.*second), &(r.*second) };

    for (int k = 0; k < 4; ++k)
    {
        f.b0[k] = lanes[k]->b0, f.b1[k] = lanes[k]->b1, f.b2[k] = lanes[k]->b2;
        f.a1[k] = lanes[k]->a1, f.a2[k] = lanes[k]->a2;
        f.z1[k] = lanes[k]->z1, f.z2[k] = lanes[k]->z2;
    }
}

void storePair (const Avx2::BiquadPair& f, ChannelState& l, ChannelState& r, Filter first, Filter second) noexcept
{
    RampedBiquad* lanes[4] = { &(l.*first), &(r.*first), &(l.*second), &(r.*second) };

    for (int k = 0; k < 4; ++k)
        lanes[k]->z1 = f.z1[k], lanes[k]->z2 = f.z2[k];
}

// Tape where the processor has AVX2 and no filter glides: the filters ahead of
// the curve (unless the previous call ran them), the curve, then the memory,
// the filters after the curve and the DC blocker with the next run's filters
// ahead of the curve alongside, then the gain. The four-lane state stays in the
// scratch from call to call of a chunk.
void runTapeWide (const Run& r) noexcept
{
    auto& w = r.scratch.tapeWide;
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

    tapeCurves<true> (r.scratch.prefiltered, r.scratch.curve, r.numBaseSamples, r.factor, r.values);

    alignas (16) float width[kMaxBaseSamples];

    for (int j = 0; j < r.numBaseSamples; ++j)
        width[j] = 0.12f * r.values.d[j];

    Avx2::NextPair next;

    if (r.nextFrames > 0)
        next = { &w.pre, r.next0, r.next1, r.scratch.prefiltered, r.nextFrames };

    const int shift = log2Factor (r.factor);
    Avx2::tapeAfterCurveRun (w.post, w.dc, w.memory, r.values.W, width, shift, r.scratch.curve, frames, next);

    // The clipper only for a run that reaches its knee.
    if (Avx2::gainRun (r.scratch.curve, r.values.g, shift, r.out0, r.out1, frames, SaturationModels::kClipKnee))
    {
        Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);

        for (int u = 0; u < frames / 2; ++u)
            tail.finish (_mm_load_ps (r.scratch.curve + 4 * u), _mm_set1_ps (r.values.g[(2 * u) >> shift]), 2 * u);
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
    tapePost<Biquad> (r.left, r.right, tail, r.scratch.curve, r.scratch.work, r.numBaseSamples, r.factor, r.values,
                      r.scratch.coefficients + 2);
    pre.store();
    tail.dc.store();
}

template <bool Glide, bool Wide>
void runTransformer (const Run& r) noexcept
{
    using Biquad = StereoBiquadOf<Glide>;
    PreFilters<Biquad, NoFilter, Wide> pre (r.left, r.right, &ChannelState::transformerLowBoost,
                                      &ChannelState::transformerLowBoost, r.scratch.coefficients);
    prepare (pre, r);
    transformerCurves<Wide> (r.scratch.prefiltered, r.scratch.curve, r.numBaseSamples, r.factor, r.values);
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    transformerPost<Biquad, Wide> (r.left, r.right, tail, r.scratch.curve, r.numBaseSamples, r.factor, r.values,
                             r.slewRateScale, pre, r.nextFrames, r.scratch.coefficients + 2);
    pre.store();
    tail.dc.store();
}

void runTransistor (const Run& r) noexcept
{
    Tail tail (r.left, r.right, r.dcCoeff, r.out0, r.out1);
    transistorRun (tail, r.in0, r.in1, r.numBaseSamples, r.factor, r.values);
    tail.dc.store();
}
using C = ChannelState;

template <bool Wide>
void tube (const Run& r) noexcept
{
    if (anyGlides (r.left, r.right, { &C::tubeLowPass, &C::tubeLowDip }))
        runTube<true, Wide> (r);
    else
        runTube<false, Wide> (r);
}

bool tapeGlides (const ChannelState& left, const ChannelState& right) noexcept
{
    return anyGlides (left, right, { &C::tapeLowPeak, &C::tapeHighBoost, &C::tapeHighCut, &C::tapeLowPass });
}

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

// Tape's four-lane form overlaps runs; a glide sends it to the two-lane form, which does not.
bool tapeFourLaneOverlaps (const ChannelState& left, const ChannelState& right) noexcept
{
    return ! tapeGlides (left, right);
}

template <bool Wide>
void transformer (const Run& r) noexcept
{
    if (anyGlides (r.left, r.right, { &C::transformerLowBoost, &C::transformerLowCut }))
        runTransformer<true, Wide> (r);
    else
        runTransformer<false, Wide> (r);
}

bool always (const ChannelState&, const ChannelState&) noexcept
{
    return true;
}

// Only Transformer and, with its four-lane filters, Tape gain from overlapping
// runs: their recursions ahead of the curve and after it leave room for each
// other; Tube's do not. Where Tape keeps its state in the scratch from run to
// run, its shorter runs cost little and leave less of its filters' work
// without a partner at the ends of a chunk.
constexpr KernelTable kSse2Table { InstructionSet::sse2,
                                   { { tube<false>, kMaxBaseSamples, nullptr },
                                     { tapeTwoLane, kMaxBaseSamples, nullptr },
                                     { transformer<false>, kMaxBaseSamples, always },
                                     { runTransistor, kMaxBaseSamples, nullptr } } };

constexpr KernelTable kAvx2Table { InstructionSet::avx2,
                                   { { tube<true>, kMaxBaseSamples, nullptr },
                                     { tapeFourLane, 32, tapeFourLaneOverlaps },
                                     { transformer<true>, kMaxBaseSamples, always },
                                     { runTransistor, kMaxBaseSamples, nullptr } } };
} // namespace

const KernelTable& tableFor (InstructionSet set) noexcept
{
    return set == InstructionSet::avx2 && hasAvx2 ? kAvx2Table : kSse2Table;
}

void process (const KernelTable& table, ChannelState* states, int numChannels, int type, float* const* channels,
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
    const auto& kernel = table.models[type];

    // Whether the previous call already ran this run through the filters ahead of the curve.
    const bool prefiltered = scratch.prefilteredType == type;
    const bool overlaps = kernel.overlapsNextRun != nullptr && kernel.overlapsNextRun (left, right);
    const int nextFrames = next.channels != nullptr && overlaps ? next.numBaseSamples * factor : 0;
    scratch.prefilteredType = nextFrames > 0 ? type : -1;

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
                  scratch };

    kernel.run (r);
}
} // namespace ModelKernels
