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

    curveRun (out, out, numBaseSamples, factor, [&] (__m128 t1, int j) {
        return tubeBlend (t1, _mm_set1_ps (values.h[j]), _mm_set1_ps (values.W[j]));
    });
}

void tapeCurves (const float* in, float* out, int numBaseSamples, int factor, const BaseRateValues& values) noexcept
{
    const __m128 halfPi = _mm_set1_ps (1.5707964f);
    const __m128 twoOverPi = _mm_set1_ps (0.6366198f);

    curveRun (in, out, numBaseSamples, factor, [&] (__m128 y, int j) {
        return _mm_mul_ps (_mm_mul_ps (y, _mm_set1_ps (values.U[j])), halfPi);
    });

    atanRun (out, out, numBaseSamples * factor * 2);

    curveRun (out, out, numBaseSamples, factor, [&] (__m128 c, int j) {
        return _mm_mul_ps (_mm_mul_ps (c, twoOverPi), _mm_set1_ps (values.W[j]));
    });
}

void transformerCurves (const float* in, float* out, int numBaseSamples, int factor,
                        const BaseRateValues& values) noexcept
{
    const __m128 bias = _mm_set1_ps (0.05f);
    const __m128 offset = _mm_set1_ps (0.049958397f);

    curveRun (in, out, numBaseSamples, factor, [&] (__m128 y, int j) {
        return _mm_add_ps (_mm_mul_ps (y, _mm_set1_ps (values.U[j])), bias);
    });

    tanhRun (out, out, numBaseSamples * factor * 2);

    curveRun (out, out, numBaseSamples, factor, [&] (__m128 t, int j) {
        return _mm_mul_ps (_mm_sub_ps (t, offset), _mm_set1_ps (values.W[j]));
    });
}

void transistorCurves (const float* in, float* out, int numBaseSamples, int factor,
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

    curveRun (in, out, numBaseSamples, factor, [&] (__m128 x, int j) {
        const __m128 c = fusedMultiplyAdd4 (x, _mm_set1_ps (values.U[j]), bias);
        const __m128 u = _mm_min_ps (c, one);
        const __m128 f = _mm_sub_ps (_mm_sub_ps (_mm_mul_ps (linear, u),
                                                 _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (cubic, u), u), u)),
                                     centre);
        __m128 v = _mm_mul_ps (select4 (_mm_cmplt_ps (c, minusOne), floorValue, f), _mm_set1_ps (values.W[j]));

        const float k = 0.1f * values.d[j];

        if (! (k < 0.000001f))
        {
            const __m128 kv = _mm_set1_ps (k);
            const __m128 inside = _mm_cmplt_ps (abs4 (v), band);
            const __m128 q = _mm_sub_ps (one, _mm_div_ps (_mm_mul_ps (v, v), bandSquared));
            const __m128 dipped = _mm_mul_ps (v, _mm_sub_ps (one, _mm_mul_ps (_mm_mul_ps (kv, q), q)));
            v = select4 (inside, dipped, v);
        }

        return v;
    });
}

// Tape's memory after the curve: envelope, backlash follower and lag, per channel.
struct TapeMemory
{
    float envelope, follower, lag, attack, release, lagCoeff;

    explicit TapeMemory (const ChannelState& s) noexcept
        : envelope (s.tapeEnvelope), follower (s.tapeFollower), lag (s.tapeLag),
          attack (s.tapeAttackCoeff), release (s.tapeReleaseCoeff), lagCoeff (s.tapeLagCoeff)
    {
    }

    void store (ChannelState& s) const noexcept
    {
        s.tapeEnvelope = envelope;
        s.tapeFollower = follower;
        s.tapeLag = lag;
    }

    inline float process (float sat, float d) noexcept
    {
        const float level = std::fabs (sat);
        const float coeff = level > envelope ? attack : release;
        envelope = envelope + (level - envelope) * coeff;

        const float lvl = envelope < 1.0f ? envelope : 1.0f;
        const float w = 0.12f * d * lvl * lvl;

        if (sat - w > follower)
            follower = sat - w;
        else if (follower > sat + w)
            follower = sat + w;

        lag = lag + ((follower - sat) - lag) * lagCoeff;
        return sat + lag;
    }
};

inline float slewLimit (float& last, float t, float m) noexcept
{
    const float delta = t - last;
    float v = t;

    if (delta > m)
        v = last + m;
    else if (delta < -m)
        v = last - m;

    last = v;
    return v;
}

// After the curve, sample by sample: the model's own memory and filters, then
// the DC blocker. Writes the blocker's output, before the output gain.
void postProcess (ChannelState& left, ChannelState& right, int type, const float* in, float* out,
                  int numBaseSamples, int factor, const BaseRateValues& values, double dcCoeff,
                  float slewRateScale) noexcept
{
    StereoDcBlocker dc (left.modelDc, right.modelDc, dcCoeff);

    if (type == SaturationModels::Tape)
    {
        StereoBiquad highCut (left.tapeHighCut, right.tapeHighCut);
        StereoBiquad lowPass (left.tapeLowPass, right.tapeLowPass);
        TapeMemory memoryL (left), memoryR (right);

        for (int j = 0, i = 0; j < numBaseSamples; ++j)
        {
            const float d = values.d[j];

            for (int k = 0; k < factor; ++k, ++i)
            {
                const float vL = memoryL.process (in[2 * i], d);
                const float vR = memoryR.process (in[2 * i + 1], d);
                __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (vL), _mm_set_ss (vR)));
                x = highCut.processRounded (x);
                x = lowPass.processRounded (x);
                storePair (out + 2 * i, dc.process (x));
            }
        }

        highCut.store();
        lowPass.store();
        memoryL.store (left);
        memoryR.store (right);
    }
    else if (type == SaturationModels::Transformer)
    {
        StereoBiquad lowCut (left.transformerLowCut, right.transformerLowCut);
        float lastL = left.transformerLast, lastR = right.transformerLast;

        for (int j = 0, i = 0; j < numBaseSamples; ++j)
        {
            const float m = (0.5f - 0.28f * values.d[j]) * slewRateScale;

            for (int k = 0; k < factor; ++k, ++i)
            {
                const float vL = slewLimit (lastL, in[2 * i], m);
                const float vR = slewLimit (lastR, in[2 * i + 1], m);
                __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (vL), _mm_set_ss (vR)));
                x = lowCut.processRounded (x);
                storePair (out + 2 * i, dc.process (x));
            }
        }

        lowCut.store();
        left.transformerLast = lastL;
        right.transformerLast = lastR;
    }
    else
    {
        const int n = numBaseSamples * factor;

        for (int i = 0; i < n; ++i)
            storePair (out + 2 * i, dc.process (loadPair (in + 2 * i)));
    }

    dc.store();
}

// Output gain and safety clipper, back into the planar channels.
void gainAndClip (const float* in, float* out0, float* out1, int numBaseSamples, int factor,
                  const BaseRateValues& values) noexcept
{
    const __m128 knee = _mm_set1_ps (SaturationModels::kClipKnee);
    const __m128 range = _mm_set1_ps (SaturationModels::kClipRange);
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const int vectorsPerBase = factor / 2;

    for (int j = 0, v = 0; j < numBaseSamples; ++j)
    {
        const __m128 g = _mm_set1_ps (values.g[j]);

        for (int q = 0; q < vectorsPerBase; ++q, v += 4)
        {
            __m128 o = _mm_mul_ps (_mm_load_ps (in + v), g);
            const __m128 magnitude = abs4 (o);
            const __m128 over = _mm_cmpnlt_ps (magnitude, knee);

            if (_mm_movemask_ps (over) != 0)
            {
                const __m128 t = tanh4 (_mm_div_ps (_mm_sub_ps (magnitude, knee), range));
                const __m128 clipped = _mm_or_ps (_mm_add_ps (knee, _mm_mul_ps (range, t)), _mm_and_ps (o, signBit));
                o = select4 (over, clipped, o);
            }

            const int i = v / 2;
            _mm_storel_pi (reinterpret_cast<__m64*> (out0 + i), _mm_shuffle_ps (o, o, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storel_pi (reinterpret_cast<__m64*> (out1 + i), _mm_shuffle_ps (o, o, _MM_SHUFFLE (3, 1, 3, 1)));
        }
    }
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

    switch (type)
    {
        case SaturationModels::Tape:
            preFilter<2> (left, right, { &ChannelState::tapeLowPeak, &ChannelState::tapeHighBoost }, channels[0], in1,
                          n, scratch.curveIn);
            tapeCurves (scratch.curveIn, scratch.curveOut, numBaseSamples, factor, values);
            break;

        case SaturationModels::Transformer:
            preFilter<1> (left, right, { &ChannelState::transformerLowBoost, &ChannelState::transformerLowBoost },
                          channels[0], in1, n, scratch.curveIn);
            transformerCurves (scratch.curveIn, scratch.curveOut, numBaseSamples, factor, values);
            break;

        case SaturationModels::Transistor:
            preFilter<0> (left, right, { nullptr, nullptr }, channels[0], in1, n, scratch.curveIn);
            transistorCurves (scratch.curveIn, scratch.curveOut, numBaseSamples, factor, values);
            break;

        case SaturationModels::Tube:
        default:
            preFilter<2> (left, right, { &ChannelState::tubeLowPass, &ChannelState::tubeLowDip }, channels[0], in1,
                          n, scratch.curveIn);
            tubeCurves (scratch.curveIn, scratch.curveOut, numBaseSamples, factor, values);
            break;
    }

    postProcess (left, right, type, scratch.curveOut, scratch.curveIn, numBaseSamples, factor, values, dcCoeff,
                 slewRateScale);
    gainAndClip (scratch.curveIn, channels[0], out1, numBaseSamples, factor, values);
}
} // namespace ModelKernels
