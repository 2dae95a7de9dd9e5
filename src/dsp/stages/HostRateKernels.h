#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <type_traits>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/ChannelState.h"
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

    void store() noexcept
    {
        tiltLow.store();
        tiltHigh.store();
        dc.store();
    }
};

// mixed <- dry x g x (1 - m) + wet x m, per channel.
inline void mixRun (const float* wet, const float* dry, const float* g, const float* m, float* mixed,
                    int numSamples) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    int j = 0;

    for (; j + 4 <= numSamples; j += 4)
    {
        const __m128 share = _mm_load_ps (m + j);
        const __m128 dryPart = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (dry + j), _mm_loadu_ps (g + j)),
                                           _mm_sub_ps (one, share));
        _mm_store_ps (mixed + j, _mm_add_ps (dryPart, _mm_mul_ps (_mm_loadu_ps (wet + j), share)));
    }

    for (; j < numSamples; ++j)
        mixed[j] = dry[j] * g[j] * (1.0f - m[j]) + wet[j] * m[j];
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
// each section a sample ahead of the next, so their recursions overlap. With a
// flat tilt (both shelves pass through), only the + 0 that the shelves would add
// and the DC blocker.
template <bool FlatTilt = false, typename Filters>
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

    if constexpr (FlatTilt)
    {
        const __m128d zero = _mm_setzero_pd();

        for (int j = 0; j < numSamples; ++j)
            save (j, f.dc.process (_mm_add_pd (load (j), zero)));
    }
    else
    {
        for (int j = 0; j < numSamples; ++j)
            save (j, f.dc.process (f.tiltHigh.processRounded (f.tiltLow.processRounded (load (j)))));
    }
}

// out <- y x effect + dry x (1 - effect), and the peak of |out|.
inline void crossfadeRun (const float* y, const float* dry, const float* effect, float* out, int numSamples,
                          __m128& peak) noexcept
{
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 signBit = _mm_set1_ps (-0.0f);
    int j = 0;

    for (; j + 4 <= numSamples; j += 4)
    {
        const __m128 e = _mm_load_ps (effect + j);
        const __m128 o = _mm_add_ps (_mm_mul_ps (_mm_load_ps (y + j), e),
                                     _mm_mul_ps (_mm_loadu_ps (dry + j), _mm_sub_ps (one, e)));
        _mm_storeu_ps (out + j, o);
        peak = _mm_max_ps (peak, _mm_andnot_ps (signBit, o));
    }

    for (; j < numSamples; ++j)
    {
        const float o = y[j] * effect[j] + dry[j] * (1.0f - effect[j]);
        out[j] = o;
        peak = _mm_max_ps (peak, _mm_set_ss (std::fabs (o)));
    }
}

// One run of the output stage for both channels, given the run's gains: wet share m,
// output gain g and effect gain.
template <bool FlatTilt, typename Filters>
inline void stereoRun (Filters& f, float* const* wet, const float* const* dry, const float* g, Scratch& s,
                       int numSamples, __m128& peak) noexcept
{
    for (int c = 0; c < 2; ++c)
        mixRun (wet[c], dry[c], g, s.wetShare, s.mixed[c], numSamples);

    const float* const mixed[2] = { s.mixed[0], s.mixed[1] };
    float* const filtered[2] = { s.filtered[0], s.filtered[1] };
    filterRun<FlatTilt> (f, mixed, filtered, numSamples);

    for (int c = 0; c < 2; ++c)
        crossfadeRun (s.filtered[c], dry[c], s.effect, wet[c], numSamples, peak);
}

// The bypass crossfade's state: value <- target + (value - target) x coeff per sample.
struct OnePole
{
    float& value;
    float target, coeff;
};

// The switch fade's state: value moves towards target by at most step per sample.
struct LinearFade
{
    float& value;
    float target, step;
};

// The whole stage over a chunk of numSamples host samples, in place in wet: per
// sample the effect gain and switch fade advance and the mix smoother gives its
// next value; then mixed = dry x g x (1 - m) + wet x m with m = fade x mix,
// through tiltLow, tiltHigh and outputDc of the channel's state, and out = y x
// effect + dry x (1 - effect). Raises outputPeak to the largest |out|. For mono,
// the second lane runs silence through a spare state into a discard buffer.
template <typename Smoothed>
inline void process (ChannelState& left, ChannelState& right, float* const* wet, const float* const* dry,
                     const float* outputGain, int numSamples, double dcCoeff, OnePole effect, LinearFade fade,
                     Smoothed& mix, Scratch& s, float& outputPeak) noexcept
{
    __m128 peak = _mm_setzero_ps();

    auto runs = [&] (auto glide, auto flatTilt) {
        Filters<decltype (glide)::value> filters { { left.tiltLow, right.tiltLow, s.coefficients[0] },
                                                   { left.tiltHigh, right.tiltHigh, s.coefficients[1] },
                                                   { left.outputDc, right.outputDc, dcCoeff } };

        for (int start = 0; start < numSamples; start += kMaxRun)
        {
            const int count = juce::jmin (kMaxRun, numSamples - start);
            takeOnePole (effect.value, effect.target, effect.coeff, s.effect, count);
            takeLinearFade (fade.value, fade.target, fade.step, s.fade, count);
            takeSmoothed (mix, s.mix, count);

            for (int j = 0; j < count; ++j)
                s.wetShare[j] = s.fade[j] * s.mix[j];

            float* const wetRun[2] = { wet[0] + start, wet[1] + start };
            const float* const dryRun[2] = { dry[0] + start, dry[1] + start };
            stereoRun<decltype (flatTilt)::value> (filters, wetRun, dryRun, outputGain + start, s, count, peak);
        }

        filters.store();
    };

    // Without a glide in progress the filters run without their ramp step; a flat
    // tilt (tone at 0, memory empty) is skipped, as it would give back its input.
    if (glides (left.tiltLow) || glides (right.tiltLow) || glides (left.tiltHigh) || glides (right.tiltHigh))
        runs (std::true_type {}, std::false_type {});
    else if (passesThrough (left.tiltLow) && passesThrough (right.tiltLow) && passesThrough (left.tiltHigh)
             && passesThrough (right.tiltHigh))
        runs (std::false_type {}, std::true_type {});
    else
        runs (std::false_type {}, std::false_type {});

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peak);
    outputPeak = juce::jmax (outputPeak, juce::jmax (lanes[0], lanes[1], lanes[2], lanes[3]));
}
} // namespace HostRateKernels
