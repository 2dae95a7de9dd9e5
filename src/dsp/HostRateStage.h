#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/StereoBiquad.h"

// The host-rate output stage (mix, tilt, DC blocker, bypass crossfade) a run of host samples at a
// time for two channels. The per-sample gains are taken first, each in its own
// pass (a constant when it does not move), then the stateless mix, the filters
// and the crossfade run in separate passes. Every value is the one the plain
// per-sample loop computes, with the same float and double operations.
namespace HostRateStage
{
inline constexpr int kMaxRun = 64;

inline bool sameBits (float a, float b) noexcept
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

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
    return ! glides (f) && f.b0 == 1.0 && f.b1 == f.a1 && f.b2 == f.a2 && ! std::signbit (f.z1)
           && ! std::signbit (f.z2) && f.z1 == 0.0 && f.z2 == 0.0;
}

// Tilt low shelf, tilt high shelf and DC blocker, both channels in one register;
// each section a sample ahead of the next, so their recursions overlap. With a
// flat tilt (both shelves pass through), only the + 0 that the shelves would add
// and the DC blocker.
template <bool FlatTilt = false, typename Filters>
inline void filterRun (Filters& f, const float* const* in, float* const* out, int numSamples) noexcept
{
    auto load = [in] (int j) { return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (in[0] + j), _mm_load_ss (in[1] + j))); };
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
} // namespace HostRateStage
