#include "dsp/ModelKernels.h"

#include <cmath>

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

// The filters ahead of the curve, sample by sample: planar channels in,
// interleaved pairs out.
template <int NumFilters>
void preFilter (ChannelState& left, ChannelState& right, const Filter (&filters)[2], const float* in0,
                const float* in1, int numSamples, float* out) noexcept
{
    if constexpr (NumFilters == 0)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            out[2 * i] = in0[i];
            out[2 * i + 1] = in1[i];
        }
    }
    else
    {
        StereoBiquad first (left.*filters[0], right.*filters[0]);
        StereoBiquad second (left.*filters[NumFilters - 1], right.*filters[NumFilters - 1]);

        for (int i = 0; i < numSamples; ++i)
        {
            __m128d x = first.processRounded (_mm_cvtps_pd (loadFrame (in0, in1, i)));

            if constexpr (NumFilters == 2)
                x = second.processRounded (x);

            storePair (out + 2 * i, x);
        }

        first.store();

        if constexpr (NumFilters == 2)
            second.store();
    }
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

void tubeCurves (const float* in, float* out, int numBaseSamples, int factor, const BaseRateValues& values) noexcept
{
    curveRun (in, out, numBaseSamples, factor, [&] (__m128 y, int j) {
        return _mm_mul_ps (y, _mm_set1_ps (values.U[j]));
    });

    tanhRun (out, out, numBaseSamples * factor * 2);
}

void tapeCurves (const float* in, float* out, int numBaseSamples, int factor, const BaseRateValues& values) noexcept
{
    const __m128 halfPi = _mm_set1_ps (1.5707964f);

    curveRun (in, out, numBaseSamples, factor, [&] (__m128 y, int j) {
        return _mm_mul_ps (_mm_mul_ps (y, _mm_set1_ps (values.U[j])), halfPi);
    });

    atanRun (out, out, numBaseSamples * factor * 2);
}

void transformerCurves (const float* in, float* out, int numBaseSamples, int factor,
                        const BaseRateValues& values) noexcept
{
    const __m128 bias = _mm_set1_ps (0.05f);

    curveRun (in, out, numBaseSamples, factor, [&] (__m128 y, int j) {
        return _mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (values.U[j])), bias);
    });

    tanhRun (out, out, numBaseSamples * factor * 2);
}

// The common tail for two frames [L0 R0 L1 R1] of model-stage output: the DC
// blocker frame by frame, then output gain and safety clipper on all four
// values, back into the planar channels at frame i.
struct Tail
{
    StereoDcBlocker dc;
    float* out0;
    float* out1;

    Tail (ChannelState& left, ChannelState& right, double pole, float* left0, float* right0) noexcept
        : dc (left.modelDc, right.modelDc, pole), out0 (left0), out1 (right0)
    {
    }

    inline __m128 block (__m128 v) noexcept
    {
        const __m128d y0 = dc.process (_mm_cvtps_pd (v));
        const __m128d y1 = dc.process (_mm_cvtps_pd (_mm_movehl_ps (v, v)));
        return _mm_movelh_ps (_mm_cvtpd_ps (y0), _mm_cvtpd_ps (y1));
    }

    inline __m128 block (__m128d v0, __m128d v1) noexcept
    {
        const __m128d y0 = dc.process (v0);
        const __m128d y1 = dc.process (v1);
        return _mm_movelh_ps (_mm_cvtpd_ps (y0), _mm_cvtpd_ps (y1));
    }

    inline void finish (__m128 y, __m128 g, int i) noexcept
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

// Tube after its curve: blend, then the tail.
void tubePost (Tail& tail, const float* curve, int numBaseSamples, int factor, const BaseRateValues& values) noexcept
{
    for (int j = 0, i = 0; j < numBaseSamples; ++j)
    {
        const __m128 h = _mm_set1_ps (values.h[j]);
        const __m128 W = _mm_set1_ps (values.W[j]);
        const __m128 g = _mm_set1_ps (values.g[j]);

        for (int k = 0; k < factor; k += 2, i += 2)
            tail.finish (tail.block (tubeBlend (_mm_load_ps (curve + 2 * i), h, W)), g, i);
    }
}

// Transistor in one pass: curve, crossover and tail, straight from the planar channels.
void transistorRun (Tail& tail, const float* in0, const float* in1, int numBaseSamples, int factor,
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

    TapeMemory (const ChannelState& l, const ChannelState& r) noexcept
        : envelope (_mm_setr_ps (l.tapeEnvelope, r.tapeEnvelope, 0.0f, 0.0f)),
          follower (_mm_setr_ps (l.tapeFollower, r.tapeFollower, 0.0f, 0.0f)),
          lag (_mm_setr_ps (l.tapeLag, r.tapeLag, 0.0f, 0.0f)),
          attack (_mm_setr_ps (l.tapeAttackCoeff, r.tapeAttackCoeff, 0.0f, 0.0f)),
          release (_mm_setr_ps (l.tapeReleaseCoeff, r.tapeReleaseCoeff, 0.0f, 0.0f)),
          lagCoeff (_mm_setr_ps (l.tapeLagCoeff, r.tapeLagCoeff, 0.0f, 0.0f))
    {
    }

    void store (ChannelState& l, ChannelState& r) const noexcept
    {
        alignas (16) float lanes[3][4];
        _mm_store_ps (lanes[0], envelope);
        _mm_store_ps (lanes[1], follower);
        _mm_store_ps (lanes[2], lag);
        l.tapeEnvelope = lanes[0][0], r.tapeEnvelope = lanes[0][1];
        l.tapeFollower = lanes[1][0], r.tapeFollower = lanes[1][1];
        l.tapeLag = lanes[2][0], r.tapeLag = lanes[2][1];
    }

    // sat: the curve's output for one frame; width: 0.12 x d.
    inline __m128 process (__m128 sat, __m128 width) noexcept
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

void tapePost (ChannelState& left, ChannelState& right, Tail& tail, const float* curve, int numBaseSamples,
               int factor, const BaseRateValues& values) noexcept
{
    StereoBiquad highCut (left.tapeHighCut, right.tapeHighCut);
    StereoBiquad lowPass (left.tapeLowPass, right.tapeLowPass);
    TapeMemory memory (left, right);
    const __m128 twoOverPi = _mm_set1_ps (0.6366198f);

    for (int j = 0, i = 0; j < numBaseSamples; ++j)
    {
        const __m128 width = _mm_set1_ps (0.12f * values.d[j]);
        const __m128 W = _mm_set1_ps (values.W[j]);
        const __m128 g = _mm_set1_ps (values.g[j]);

        for (int k = 0; k < factor; k += 2, i += 2)
        {
            const __m128 sat = _mm_mul_ps (_mm_mul_ps (_mm_load_ps (curve + 2 * i), twoOverPi), W);
            const __m128 v0 = memory.process (sat, width);
            const __m128 v1 = memory.process (_mm_movehl_ps (sat, sat), width);
            const __m128d y0 = lowPass.processRounded (highCut.processRounded (_mm_cvtps_pd (v0)));
            const __m128d y1 = lowPass.processRounded (highCut.processRounded (_mm_cvtps_pd (v1)));
            tail.finish (tail.block (y0, y1), g, i);
        }
    }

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

void transformerPost (ChannelState& left, ChannelState& right, Tail& tail, const float* curve, int numBaseSamples,
                      int factor, const BaseRateValues& values, float slewRateScale) noexcept
{
    StereoBiquad lowCut (left.transformerLowCut, right.transformerLowCut);
    __m128 last = _mm_setr_ps (left.transformerLast, right.transformerLast, 0.0f, 0.0f);
    const __m128 offset = _mm_set1_ps (0.049958397f);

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
        }
    }

    lowCut.store();
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, last);
    left.transformerLast = lanes[0];
    right.transformerLast = lanes[1];
}
} // namespace

void process (ChannelState* states, int numChannels, int type, float* const* channels, int numBaseSamples,
              int factor, const BaseRateValues& values, double dcCoeff, float slewRateScale,
              Scratch& scratch) noexcept
{
    const int n = numBaseSamples * factor;
    ChannelState& left = states[0];

    // Mono runs the right lane on silence through a spare state, so that
    // channelStates[1] stays untouched.
    const bool stereo = numChannels > 1;

    if (! stereo)
        scratch.spareState = ChannelState();

    ChannelState& right = stereo ? states[1] : scratch.spareState;
    const float* in1 = stereo ? channels[1] : scratch.silence;
    float* out1 = stereo ? channels[1] : scratch.discard;

    Tail tail (left, right, dcCoeff, channels[0], out1);

    switch (type)
    {
        case SaturationModels::Tape:
            preFilter<2> (left, right, { &ChannelState::tapeLowPeak, &ChannelState::tapeHighBoost }, channels[0], in1,
                          n, scratch.curveIn);
            tapeCurves (scratch.curveIn, scratch.curveOut, numBaseSamples, factor, values);
            tapePost (left, right, tail, scratch.curveOut, numBaseSamples, factor, values);
            break;

        case SaturationModels::Transformer:
            preFilter<1> (left, right, { &ChannelState::transformerLowBoost, &ChannelState::transformerLowBoost },
                          channels[0], in1, n, scratch.curveIn);
            transformerCurves (scratch.curveIn, scratch.curveOut, numBaseSamples, factor, values);
            transformerPost (left, right, tail, scratch.curveOut, numBaseSamples, factor, values, slewRateScale);
            break;

        case SaturationModels::Transistor:
            transistorRun (tail, channels[0], in1, numBaseSamples, factor, values);
            break;

        case SaturationModels::Tube:
        default:
            preFilter<2> (left, right, { &ChannelState::tubeLowPass, &ChannelState::tubeLowDip }, channels[0], in1,
                          n, scratch.curveIn);
            tubeCurves (scratch.curveIn, scratch.curveOut, numBaseSamples, factor, values);
            tubePost (tail, scratch.curveOut, numBaseSamples, factor, values);
            break;
    }

    tail.dc.store();
}
} // namespace ModelKernels
