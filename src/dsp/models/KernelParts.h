#pragma once

#include <algorithm>
#include <emmintrin.h>
#include <initializer_list>
#include <type_traits>

#include "dsp/RampedBiquad.h"
#include "dsp/StereoBiquad.h"
#include "dsp/VectorMath.h"
#include "dsp/VectorMathAvx2.h"
#include "dsp/models/BaseRateValues.h"
#include "dsp/models/ModelKernel.h"
#include "dsp/models/ModelTail.h"

// What the models' two-lane kernels (dsp/models/*Kernels.cpp) share: the run
// they work on, the filters ahead of the curve, the curve loop, the common tail
// and the moves between the two-lane and four-lane filter forms. SSE2 only.
// The channel states and the scratch are the engine's (dsp/ChannelState.h,
// dsp/ModelKernels.h): declared here, not included, so that no model header
// reaches up into the engine. What looks into them is a template, compiled in
// the *Kernels.cpp that includes them.
namespace ModelKernels
{
struct Scratch;

using namespace VectorMath;
using Filter = RampedBiquad ChannelState::*;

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
    bool mono; // the right lane runs on silence, into the spare state
};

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
inline void toWide (Avx2::BiquadPair& f, const StereoBiquadOf<false>& first,
                    const StereoBiquadOf<false>& second) noexcept
{
    const auto put = [] (double* lanes, __m128d a, __m128d b) {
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

// The DC blocker's two lanes into and out of the AVX2 kernels' form.
inline Avx2::DcPair toWide (const StereoDcBlocker& dc) noexcept
{
    Avx2::DcPair w;
    _mm_store_pd (w.x1, dc.x1);
    _mm_store_pd (w.y1, dc.y1);
    _mm_store_sd (&w.R, dc.R);
    return w;
}

inline void fromWide (const Avx2::DcPair& w, StereoDcBlocker& dc) noexcept
{
    dc.x1 = _mm_load_pd (w.x1);
    dc.y1 = _mm_load_pd (w.y1);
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

    template <typename State>
    [[gnu::always_inline]] PreFilters (State& left, State& right, Filter a, Filter b,
                                       StereoCoefficients* storage) noexcept
        : first (left.*a, right.*a, storage[0]),
          second (left.*b, right.*b, storage[1])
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
        if constexpr (Wide
                      && std::is_same_v<First, StereoBiquadOf<false>> && std::is_same_v<Second, StereoBiquadOf<false>>)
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

template <typename Pre, typename KernelRun>
[[gnu::always_inline]] inline void prepare (Pre& pre, const KernelRun& r) noexcept
{
    if (! r.prefiltered)
    {
        pre.setRun (r.in0, r.in1, r.scratch.prefiltered);
        pre.run (r.numBaseSamples * r.factor);
    }

    pre.setRun (r.next0, r.next1, r.scratch.prefiltered);
}

template <typename State>
bool anyGlides (const State& left, const State& right, std::initializer_list<Filter> filters) noexcept
{
    for (auto f : filters)
        if (glides (left.*f) || glides (right.*f))
            return true;

    return false;
}

// Two of a channel pair's filters to and from the four-lane form.
template <typename State>
void loadPair (Avx2::BiquadPair& f, const State& l, const State& r, Filter first, Filter second) noexcept
{
    const RampedBiquad* lanes[4] = { &(l.*first), &(r.*first), &(l.*second), &(r.*second) };

    for (int k = 0; k < 4; ++k)
    {
        f.b0[k] = lanes[k]->b0, f.b1[k] = lanes[k]->b1, f.b2[k] = lanes[k]->b2;
        f.a1[k] = lanes[k]->a1, f.a2[k] = lanes[k]->a2;
        f.z1[k] = lanes[k]->z1, f.z2[k] = lanes[k]->z2;
    }
}

template <typename State>
void storePair (const Avx2::BiquadPair& f, State& l, State& r, Filter first, Filter second) noexcept
{
    RampedBiquad* lanes[4] = { &(l.*first), &(r.*first), &(l.*second), &(r.*second) };

    for (int k = 0; k < 4; ++k)
        lanes[k]->z1 = f.z1[k], lanes[k]->z2 = f.z2[k];
}

inline int log2Factor (int factor) noexcept { return factor == 2 ? 1 : (factor == 4 ? 2 : 3); }

// Curves: four values (two frames of both channels) share one base-rate sample.
template <typename Curve>
inline void curveRun (const float* in, float* out, int numBaseSamples, int factor, Curve&& curve) noexcept
{
    const int vectorsPerBase = factor / 2;

    for (int j = 0, v = 0; j < numBaseSamples; ++j)
    {
        for (int q = 0; q < vectorsPerBase; ++q, v += 4)
            _mm_store_ps (out + v, curve (_mm_load_ps (in + v), j));
    }
}

// Mono: the scaling ahead of a memoryless curve (as curveRun), then the curve,
// over the left values of [L0 R0 L1 R1] pairs only, into out packed together
// (frame i at i). Each value goes through the same operations as in pairs.
template <typename Scale, typename Curve>
inline void leftCurvePass (const float* in, float* out, int numBaseSamples, int factor, Scale&& scale,
                           Curve&& curve) noexcept
{
    const int vectorsPerBase = factor / 2;

    for (int j = 0, v = 0; j < numBaseSamples; ++j)
    {
        for (int q = 0; q < vectorsPerBase; ++q, v += 4)
        {
            const __m128 y = scale (_mm_load_ps (in + v), j);
            _mm_storel_pi (reinterpret_cast<__m64*> (out + v / 2), _mm_shuffle_ps (y, y, _MM_SHUFFLE (2, 0, 2, 0)));
        }
    }

    curve (out, numBaseSamples * factor);
}

// The same into pairs: over both channels, or in mono over the left values
// only and then back to pairs, the right values, which only the spare state
// takes, as zero.
template <typename Scale, typename Curve>
inline void curvePass (const float* in, float* out, int numBaseSamples, int factor, bool mono, Scale&& scale,
                       Curve&& curve) noexcept
{
    const int numFrames = numBaseSamples * factor;

    if (! mono)
    {
        curveRun (in, out, numBaseSamples, factor, scale);
        return curve (out, 2 * numFrames);
    }

    leftCurvePass (in, out, numBaseSamples, factor, scale, curve);

    // Back to pairs from the end, so that no packed value is overwritten before it is read.
    const int vectorFrames = numFrames & ~3;

    for (int i = numFrames - 1; i >= vectorFrames; --i)
    {
        out[2 * i] = out[i];
        out[2 * i + 1] = 0.0f;
    }

    const __m128 zero = _mm_setzero_ps();

    for (int i = vectorFrames - 4; i >= 0; i -= 4)
    {
        const __m128 left = _mm_load_ps (out + i);
        _mm_store_ps (out + 2 * i, _mm_unpacklo_ps (left, zero));
        _mm_store_ps (out + 2 * i + 4, _mm_unpackhi_ps (left, zero));
    }
}

// Mono: four consecutive frames from frame i, the first count of them real.
// At 2x, frames i + 2 and i + 3 belong to the next base-rate sample.
struct MonoFrames
{
    int count, j0, j1;

    MonoFrames (int i, int numFrames, int factor) noexcept
        : count (std::min (4, numFrames - i)),
          j0 (i >> log2Factor (factor)),
          j1 (count > 2 ? (i + 2) >> log2Factor (factor) : j0)
    {
    }

    // A base-rate value for each frame's lane.
    __m128 values (const float* v) const noexcept { return _mm_set_ps (v[j1], v[j1], v[j0], v[j0]); }

    // The frames of a planar or packed channel from frame i; zero past count.
    __m128 load (const float* in, int i) const noexcept
    {
        return count > 2 ? _mm_loadu_ps (in + i)
                         : _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (in + i));
    }
};

// The common tail for two frames [L0 R0 L1 R1] of model-stage output: the DC
// blocker frame by frame, then output gain and safety clipper on all four
// values, back into the planar channels at frame i.
struct Tail
{
    StereoDcBlocker dc;
    float* out0;
    float* out1;

    [[gnu::always_inline]] Tail (ModelTail::State& left, ModelTail::State& right, double pole, float* left0,
                                 float* right0) noexcept
        : dc (left.modelDc, right.modelDc, pole),
          out0 (left0),
          out1 (right0)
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

    // Output gain and safety clipper, lane by lane.
    [[gnu::always_inline]] static inline __m128 gainAndClip (__m128 y, __m128 g) noexcept
    {
        const __m128 knee = _mm_set1_ps (ModelTail::kClipKnee);
        __m128 o = _mm_mul_ps (y, g);
        const __m128 magnitude = abs4 (o);
        const __m128 over = _mm_cmpnlt_ps (magnitude, knee);

        if (_mm_movemask_ps (over) != 0)
        {
            const __m128 range = _mm_set1_ps (ModelTail::kClipRange);
            const __m128 t = tanh4 (_mm_div_ps (_mm_sub_ps (magnitude, knee), range));
            const __m128 clipped = _mm_or_ps (_mm_add_ps (knee, _mm_mul_ps (range, t)),
                                              _mm_and_ps (o, _mm_set1_ps (-0.0f)));
            o = select4 (over, clipped, o);
        }

        return o;
    }

    [[gnu::always_inline]] inline void finish (__m128 y, __m128 g, int i) noexcept
    {
        const __m128 o = gainAndClip (y, g);
        _mm_storel_pi (reinterpret_cast<__m64*> (out0 + i), _mm_shuffle_ps (o, o, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storel_pi (reinterpret_cast<__m64*> (out1 + i), _mm_shuffle_ps (o, o, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    // Two pairs of frames i and i + 1, i + 2 and i + 3, each with its gains, in one
    // store per channel.
    [[gnu::always_inline]] inline void finishTwoPairs (__m128 y01, __m128 y23, __m128 g01, __m128 g23, int i) noexcept
    {
        const __m128 o01 = gainAndClip (y01, g01);
        const __m128 o23 = gainAndClip (y23, g23);
        _mm_storeu_ps (out0 + i, _mm_shuffle_ps (o01, o23, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (out1 + i, _mm_shuffle_ps (o01, o23, _MM_SHUFFLE (3, 1, 3, 1)));
    }

    // Mono: four consecutive frames of the left channel, [L0 L1 L2 L3], the
    // first numFrames (2 or 4) of them real. The DC blocker takes them one after
    // the other in its left lane, beside zero in the spare state's.
    [[gnu::always_inline]] inline __m128 blockLeft (__m128 v, int numFrames) noexcept
    {
        const __m128d zero = _mm_setzero_pd();
        const __m128d first = _mm_cvtps_pd (v);
        const __m128d y0 = dc.process (_mm_unpacklo_pd (first, zero));
        const __m128d y1 = dc.process (_mm_unpackhi_pd (first, zero));
        __m128d y2 = zero, y3 = zero;

        if (numFrames > 2)
        {
            const __m128d second = _mm_cvtps_pd (_mm_movehl_ps (v, v));
            y2 = dc.process (_mm_unpacklo_pd (second, zero));
            y3 = dc.process (_mm_unpackhi_pd (second, zero));
        }

        return _mm_movelh_ps (_mm_cvtpd_ps (_mm_unpacklo_pd (y0, y1)), _mm_cvtpd_ps (_mm_unpacklo_pd (y2, y3)));
    }

    // Mono: output gain and safety clipper as finish, into the left channel at frame i.
    [[gnu::always_inline]] inline void finishLeft (__m128 y, __m128 g, int i, int numFrames) noexcept
    {
        const __m128 o = gainAndClip (y, g);

        if (numFrames > 2)
            _mm_storeu_ps (out0 + i, o);
        else
            _mm_storel_pi (reinterpret_cast<__m64*> (out0 + i), o);
    }
};
} // namespace ModelKernels
