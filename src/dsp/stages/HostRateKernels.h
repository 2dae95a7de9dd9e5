#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/stages/HostRateState.h"
#include "dsp/StereoBiquad.h"

// The host-rate output stage (mix, tilt, DC blocker, bypass crossfade) a run of host samples at a
// time, both channels side by side (mono runs its second lane on silence). The per-sample gains are taken first, each in its own
// pass (a constant when it does not move), then the stateless mix, the filters
// and the crossfade run in separate passes. Every value is the one the plain
// per-sample loop computes, with the same float and double operations.
namespace HostRateKernels
{
inline constexpr int kMaxRun = 64;

inline bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }

// The next numSamples values of a linear SmoothedValue, as getNextValue gives them.
template <typename Smoothed>
inline void takeSmoothed (Smoothed& value, float* out, int numSamples) noexcept
{
    if (! value.isSmoothing())
    {
        std::fill (out, out + numSamples, value.getTargetValue());
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        out[i] = value.getNextValue();
}

// The bypass crossfade's one-pole, value <- target + (value - target) * coeff per
// sample. Once the value is its own next value it stays there.
inline void takeOnePole (float& value, float target, float coeff, float* out, int numSamples) noexcept
{
    if (sameBits (target + (value - target) * coeff, value))
    {
        std::fill (out, out + numSamples, value);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        value = target + (value - target) * coeff;
        out[i] = value;
    }
}

// The switch fade's linear ramp towards its target.
inline void takeLinearFade (float& value, float target, float step, float* out, int numSamples) noexcept
{
    if (sameBits (value + juce::jlimit (-step, step, target - value), value))
    {
        std::fill (out, out + numSamples, value);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        value += juce::jlimit (-step, step, target - value);
        out[i] = value;
    }
}

struct Scratch
{
    alignas (16) float mix[kMaxRun];
    alignas (16) float fade[kMaxRun];
    alignas (16) float effect[kMaxRun];
    alignas (16) float wetShare[kMaxRun];
    alignas (16) float mixed[2][kMaxRun];
    alignas (16) float filtered[2][kMaxRun];
    StereoCoefficients coefficients[2];
};

// The host-rate filters of both channels, loaded for a chunk.
template <bool Glide>
struct Filters
{
    StereoBiquadOf<Glide> tiltLow, tiltHigh;
    StereoDcBlocker dc;

    [[gnu::always_inline]] inline __m128d process (__m128d x) noexcept
    {
        return dc.process (tiltHigh.processRounded (tiltLow.processRounded (x)));
    }

    void store() noexcept
    {
        tiltLow.store();
        tiltHigh.store();
        dc.store();
    }
};

// A flat tilt (both shelves pass through): only the + 0 that the shelves would
// add, and the DC blocker.
struct FlatTiltFilters
{
    StereoDcBlocker dc;

    [[gnu::always_inline]] inline __m128d process (__m128d x) noexcept
    {
        return dc.process (_mm_add_pd (x, _mm_setzero_pd()));
    }

    void store() noexcept { dc.store(); }
};

// The gains of a run, one value per host sample: output gain g, wet share m and effect gain.
struct RunGains
{
    const float *g, *m, *effect;

    [[gnu::always_inline]] __m128 output4 (int j) const noexcept { return _mm_loadu_ps (g + j); }
    [[gnu::always_inline]] __m128 wetShare4 (int j) const noexcept { return _mm_load_ps (m + j); }
    [[gnu::always_inline]] __m128 effect4 (int j) const noexcept { return _mm_load_ps (effect + j); }
    [[gnu::always_inline]] float output (int j) const noexcept { return g[j]; }
    [[gnu::always_inline]] float wetShare (int j) const noexcept { return m[j]; }
    [[gnu::always_inline]] float effectAt (int j) const noexcept { return effect[j]; }
};

// The same gains for a chunk in which none of them moves.
struct SteadyGains
{
    float g, m, effect;

    [[gnu::always_inline]] __m128 output4 (int) const noexcept { return _mm_set1_ps (g); }
    [[gnu::always_inline]] __m128 wetShare4 (int) const noexcept { return _mm_set1_ps (m); }
    [[gnu::always_inline]] __m128 effect4 (int) const noexcept { return _mm_set1_ps (effect); }
    [[gnu::always_inline]] float output (int) const noexcept { return g; }
    [[gnu::always_inline]] float wetShare (int) const noexcept { return m; }
    [[gnu::always_inline]] float effectAt (int) const noexcept { return effect; }
};

// mixed <- dry x g x (1 - m) + wet x m, per channel.
template <typename Gains>
inline void mixRun (const float* wet, const float* dry, const Gains& gains, float* mixed, int numSamples) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    int j = 0;

    for (; j + 4 <= numSamples; j += 4)
    {
        const __m128 share = gains.wetShare4 (j);
        const __m128 dryPart = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (dry + j), gains.output4 (j)),
                                           _mm_sub_ps (one, share));
        _mm_store_ps (mixed + j, _mm_add_ps (dryPart, _mm_mul_ps (_mm_loadu_ps (wet + j), share)));
    }

    for (; j < numSamples; ++j)
        mixed[j] = dry[j] * gains.output (j) * (1.0f - gains.wetShare (j)) + wet[j] * gains.wetShare (j);
}

// Whether a tilt shelf passes its input through untouched: at 0 dB the shelves are
// exact identities (b0 = 1, b1 = a1, b2 = a2), so with empty memory (positive zeros)
// each sample gives y = x + 0 and the memory stays empty; outside a glide this
// holds for the whole run.
inline bool passesThrough (const RampedBiquad& f) noexcept
{
    return ! glides (f) && f.b0 == 1.0 && f.b1 == f.a1 && f.b2 == f.a2 && ! std::signbit (f.z1) && ! std::signbit (f.z2)
           && f.z1 == 0.0 && f.z2 == 0.0;
}

// Tilt low shelf, tilt high shelf and DC blocker, both channels in one register;
// each section a sample ahead of the next, so their recursions overlap.
template <typename Filters>
inline void filterRun (Filters& f, const float* const* in, float* const* out, int numSamples) noexcept
{
    auto load = [in] (int j) {
        return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (in[0] + j), _mm_load_ss (in[1] + j)));
    };
    auto save = [out] (int j, __m128d y) {
        const __m128 v = _mm_cvtpd_ps (y);
        _mm_store_ss (out[0] + j, v);
        _mm_store_ss (out[1] + j, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
    };

    for (int j = 0; j < numSamples; ++j)
        save (j, f.process (load (j)));
}

// out <- y x effect + dry x (1 - effect), and the peak of |out|.
template <typename Gains>
inline void crossfadeRun (const float* y, const float* dry, const Gains& gains, float* out, int numSamples,
                          __m128& peak) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 signBit = _mm_set1_ps (-0.0f);
    int j = 0;

    for (; j + 4 <= numSamples; j += 4)
    {
        const __m128 e = gains.effect4 (j);
        const __m128 o = _mm_add_ps (_mm_mul_ps (_mm_load_ps (y + j), e),
                                     _mm_mul_ps (_mm_loadu_ps (dry + j), _mm_sub_ps (one, e)));
        _mm_storeu_ps (out + j, o);
        peak = _mm_max_ps (peak, _mm_andnot_ps (signBit, o));
    }

    for (; j < numSamples; ++j)
    {
        const float o = y[j] * gains.effectAt (j) + dry[j] * (1.0f - gains.effectAt (j));
        out[j] = o;
        peak = _mm_max_ps (peak, _mm_set_ss (std::fabs (o)));
    }
}

// One run of the output stage for both channels with the tilt at work, given the
// run's gains: wet share m, output gain g and effect gain; mix, filters and crossfade
// each in a pass of its own, so that the shelves' recursion runs alone in its loop.
template <typename Filters, typename Gains>
inline void stereoRun (Filters& f, float* const* wet, const float* const* dry, const Gains& gains, Scratch& s,
                       int numSamples, __m128& peak) noexcept
{
    for (int c = 0; c < 2; ++c)
        mixRun (wet[c], dry[c], gains, s.mixed[c], numSamples);

    const float* const mixed[2] = { s.mixed[0], s.mixed[1] };
    float* const filtered[2] = { s.filtered[0], s.filtered[1] };
    filterRun (f, mixed, filtered, numSamples);

    for (int c = 0; c < 2; ++c)
        crossfadeRun (s.filtered[c], dry[c], gains, wet[c], numSamples, peak);
}

// One run of the output stage for both channels, four host samples a step: mixed =
// dry x g x (1 - m) + wet x m, through the filters, then out = y x effect + dry x
// (1 - effect) back into wet, and the peak of |out|. The mix and the crossfade of
// four samples sit beside the filters' recursion, which bounds the loop.
template <typename Filters, typename Gains>
inline void fusedRun (Filters& filters, float* const* wet, const float* const* dry, const Gains& gains, int numSamples,
                      __m128& peak) noexcept
{
    // A copy whose address stays here, so that the states live in registers.
    Filters f = filters;
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 signBit = _mm_set1_ps (-0.0f);
    int j = 0;

    for (; j + 4 <= numSamples; j += 4)
    {
        const __m128 g = gains.output4 (j);
        const __m128 m = gains.wetShare4 (j);
        const __m128 keep = _mm_sub_ps (one, m);
        const __m128 dryL = _mm_loadu_ps (dry[0] + j);
        const __m128 dryR = _mm_loadu_ps (dry[1] + j);
        const __m128 mixedL = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (dryL, g), keep),
                                          _mm_mul_ps (_mm_loadu_ps (wet[0] + j), m));
        const __m128 mixedR = _mm_add_ps (_mm_mul_ps (_mm_mul_ps (dryR, g), keep),
                                          _mm_mul_ps (_mm_loadu_ps (wet[1] + j), m));

        // Sample by sample, both channels in one register.
        const __m128 pairs01 = _mm_unpacklo_ps (mixedL, mixedR);
        const __m128 pairs23 = _mm_unpackhi_ps (mixedL, mixedR);
        const __m128d y0 = f.process (_mm_cvtps_pd (pairs01));
        const __m128d y1 = f.process (_mm_cvtps_pd (_mm_movehl_ps (pairs01, pairs01)));
        const __m128d y2 = f.process (_mm_cvtps_pd (pairs23));
        const __m128d y3 = f.process (_mm_cvtps_pd (_mm_movehl_ps (pairs23, pairs23)));
        const __m128 out01 = _mm_movelh_ps (_mm_cvtpd_ps (y0), _mm_cvtpd_ps (y1));
        const __m128 out23 = _mm_movelh_ps (_mm_cvtpd_ps (y2), _mm_cvtpd_ps (y3));
        const __m128 yL = _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 yR = _mm_shuffle_ps (out01, out23, _MM_SHUFFLE (3, 1, 3, 1));

        const __m128 e = gains.effect4 (j);
        const __m128 pass = _mm_sub_ps (one, e);
        const __m128 outL = _mm_add_ps (_mm_mul_ps (yL, e), _mm_mul_ps (dryL, pass));
        const __m128 outR = _mm_add_ps (_mm_mul_ps (yR, e), _mm_mul_ps (dryR, pass));
        _mm_storeu_ps (wet[0] + j, outL);
        _mm_storeu_ps (wet[1] + j, outR);
        peak = _mm_max_ps (peak, _mm_max_ps (_mm_andnot_ps (signBit, outL), _mm_andnot_ps (signBit, outR)));
    }

    for (; j < numSamples; ++j)
    {
        const float g = gains.output (j), m = gains.wetShare (j), e = gains.effectAt (j);
        float mixed[2];

        for (int c = 0; c < 2; ++c)
            mixed[c] = dry[c][j] * g * (1.0f - m) + wet[c][j] * m;

        alignas (16) float y[4];
        _mm_store_ps (y, _mm_cvtpd_ps (f.process (_mm_cvtps_pd (_mm_setr_ps (mixed[0], mixed[1], 0.0f, 0.0f)))));

        for (int c = 0; c < 2; ++c)
        {
            const float o = y[c] * e + dry[c][j] * (1.0f - e);
            wet[c][j] = o;
            peak = _mm_max_ps (peak, _mm_set_ss (std::fabs (o)));
        }
    }

    filters = f;
}

// The bypass crossfade's state: value <- target + (value - target) x coeff per sample.
struct OnePole
{
    float& value;
    float target, coeff;

    bool atRest() const noexcept { return sameBits (target + (value - target) * coeff, value); }
};

// The switch fade's state: value moves towards target by at most step per sample.
struct LinearFade
{
    float& value;
    float target, step;

    bool atRest() const noexcept { return sameBits (value + juce::jlimit (-step, step, target - value), value); }
};

// The whole stage over a chunk of numSamples host samples, in place in wet: per
// sample the effect gain and switch fade advance and the mix smoother gives its
// next value; then mixed = dry x g x (1 - m) + wet x m with m = fade x mix,
// through tiltLow, tiltHigh and outputDc of the channel's state, and out = y x
// effect + dry x (1 - effect). Raises outputPeak to the largest |out|. For mono,
// the second lane runs silence through a spare state into a discard buffer.
// steadyOutputGain: every entry of outputGain holds the same value. flatTilt: whether
// the shelves are known to pass through (a flat tilt stays flat until a redesign);
// found here otherwise.
template <typename Smoothed>
inline void process (HostRateState& left, HostRateState& right, float* const* wet, const float* const* dry,
                     const float* outputGain, bool steadyOutputGain, int numSamples, double dcCoeff, OnePole effect,
                     LinearFade fade, Smoothed& mix, Scratch& s, bool& flatTilt, float& outputPeak) noexcept
{
    __m128 peak = _mm_setzero_ps();

    // The run's gains into the scratch, the wet share as fade x mix.
    auto takeGains = [&] (int count) {
        takeOnePole (effect.value, effect.target, effect.coeff, s.effect, count);
        takeLinearFade (fade.value, fade.target, fade.step, s.fade, count);
        takeSmoothed (mix, s.mix, count);

        for (int j = 0; j < count; ++j)
            s.wetShare[j] = s.fade[j] * s.mix[j];
    };

    // Gains at rest at the start of the chunk stay there to its end.
    const bool steady = steadyOutputGain && effect.atRest() && fade.atRest() && ! mix.isSmoothing();

    // The chunk in runs of at most kMaxRun host samples, each given to run with its
    // gains: one value of each while they rest, else the run's values taken first.
    auto eachRun = [&](auto&& run) __attribute__ ((always_inline))
    {
        if (steady)
        {
            const SteadyGains gains { outputGain[0], fade.value * mix.getTargetValue(), effect.value };

            for (int start = 0; start < numSamples; start += kMaxRun)
            {
                float* const wetRun[2] = { wet[0] + start, wet[1] + start };
                const float* const dryRun[2] = { dry[0] + start, dry[1] + start };
                run (wetRun, dryRun, gains, juce::jmin (kMaxRun, numSamples - start));
            }
        }
        else
        {
            for (int start = 0; start < numSamples; start += kMaxRun)
            {
                const int count = juce::jmin (kMaxRun, numSamples - start);
                takeGains (count);
                float* const wetRun[2] = { wet[0] + start, wet[1] + start };
                const float* const dryRun[2] = { dry[0] + start, dry[1] + start };
                run (wetRun, dryRun, RunGains { outputGain + start, s.wetShare, s.effect }, count);
            }
        }
    };

    auto tiltRuns = [&](auto glide) __attribute__ ((always_inline))
    {
        Filters<decltype (glide)::value> filters { { left.tiltLow, right.tiltLow, s.coefficients[0] },
                                                   { left.tiltHigh, right.tiltHigh, s.coefficients[1] },
                                                   { left.outputDc, right.outputDc, dcCoeff } };
        eachRun ([&](float* const* wetRun, const float* const* dryRun, const auto& gains, int count)
                     __attribute__ ((always_inline)) { stereoRun (filters, wetRun, dryRun, gains, s, count, peak); });
        filters.store();
    };

    // Without a glide in progress the filters run without their ramp step; a flat
    // tilt (tone at 0, memory empty) is skipped, as it would give back its input,
    // and the mix and the crossfade run beside the DC blocker in one loop.
    if (! flatTilt)
        flatTilt = passesThrough (left.tiltLow) && passesThrough (right.tiltLow) && passesThrough (left.tiltHigh)
                   && passesThrough (right.tiltHigh);

    if (! flatTilt)
    {
        if (glides (left.tiltLow) || glides (right.tiltLow) || glides (left.tiltHigh) || glides (right.tiltHigh))
            tiltRuns (std::true_type {});
        else
            tiltRuns (std::false_type {});
    }
    else
    {
        FlatTiltFilters filters { { left.outputDc, right.outputDc, dcCoeff } };
        eachRun ([&](float* const* wetRun, const float* const* dryRun, const auto& gains, int count)
                     __attribute__ ((always_inline)) { fusedRun (filters, wetRun, dryRun, gains, count, peak); });
        filters.store();
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peak);
    outputPeak = juce::jmax (outputPeak, juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]));
}
} // namespace HostRateKernels
