#pragma once

#include <algorithm>
#include <emmintrin.h>

#include "dsp/DcBlocker.h"
#include "dsp/RampedBiquad.h"

// The coefficients of both lanes of a stereo biquad, in memory the caller
// provides: a glide step rewrites them without touching the filter itself, so
// the filter's states can stay in registers.
struct StereoCoefficients
{
    __m128d b0, b1, b2, a1, a2;
};

// The left and right RampedBiquad of one filter, run side by side in the two
// lanes of one register: the same double-precision operations in the same
// order as RampedBiquad::process, so each lane matches it exactly. Load before
// a run of samples, store after it. Without Glide, for runs in which neither
// lane's coefficients glide, the filter has no ramp step at all, so that no
// call sits in the loop and the states can stay in registers.
template <bool Glide>
struct StereoBiquadOf
{
    RampedBiquad* lanes[2];
    StereoCoefficients* c;
    __m128d z1, z2;
    int rampSamplesLeft;

    [[gnu::always_inline]] StereoBiquadOf (RampedBiquad& left, RampedBiquad& right,
                                           StereoCoefficients& storage) noexcept
        : lanes { &left, &right },
          c (&storage)
    {
        loadCoefficients (left, right, storage);
        z1 = _mm_set_pd (right.z1, left.z1);
        z2 = _mm_set_pd (right.z2, left.z2);
        rampSamplesLeft = std::max (left.rampLength - left.rampPosition, right.rampLength - right.rampPosition);
    }

    static void loadCoefficients (const RampedBiquad& l, const RampedBiquad& r, StereoCoefficients& c) noexcept
    {
        c.b0 = _mm_set_pd (r.b0, l.b0);
        c.b1 = _mm_set_pd (r.b1, l.b1);
        c.b2 = _mm_set_pd (r.b2, l.b2);
        c.a1 = _mm_set_pd (r.a1, l.a1);
        c.a2 = _mm_set_pd (r.a2, l.a2);
    }

    // Out of line, and without the filter's own address, so that the filter's
    // states can stay in registers.
    [[gnu::noinline]] static void glide (RampedBiquad* left, RampedBiquad* right, StereoCoefficients* c) noexcept
    {
        left->advanceRamp();
        right->advanceRamp();
        loadCoefficients (*left, *right, *c);
    }

    [[gnu::always_inline]] void store() noexcept
    {
        _mm_storel_pd (&lanes[0]->z1, z1);
        _mm_storeh_pd (&lanes[1]->z1, z1);
        _mm_storel_pd (&lanes[0]->z2, z2);
        _mm_storeh_pd (&lanes[1]->z2, z2);
    }

    // One step of each lane's coefficient glide, before its sample is filtered.
    [[gnu::always_inline]] inline void advanceRamp() noexcept
    {
        if (Glide && rampSamplesLeft > 0)
        {
            --rampSamplesLeft;
            glide (lanes[0], lanes[1], c);
        }
    }

    [[gnu::always_inline]] inline __m128d process (__m128d x) noexcept
    {
        advanceRamp();
        const __m128d y = _mm_add_pd (_mm_mul_pd (c->b0, x), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (c->b1, x), _mm_mul_pd (c->a1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (c->b2, x), _mm_mul_pd (c->a2, y));
        return y;
    }

    // Float in, float out, as RampedBiquad::process: the lanes' results are
    // rounded to single precision.
    [[gnu::always_inline]] inline __m128d processRounded (__m128d x) noexcept
    {
        return _mm_cvtps_pd (_mm_cvtpd_ps (process (x)));
    }
};

using StereoBiquad = StereoBiquadOf<true>;

// Whether a filter's coefficients glide during the next numSamples samples.
inline bool glides (const RampedBiquad& f) noexcept { return f.rampPosition < f.rampLength; }

// Two DcBlockers, one per lane, with the operations of DcBlocker::process.
struct StereoDcBlocker
{
    DcBlocker* lanes[2];
    __m128d x1, y1, R;

    [[gnu::always_inline]] StereoDcBlocker (DcBlocker& left, DcBlocker& right, double pole) noexcept
        : lanes { &left, &right },
          x1 (_mm_set_pd (right.x1, left.x1)),
          y1 (_mm_set_pd (right.y1, left.y1)),
          R (_mm_set1_pd (pole))
    {
    }

    [[gnu::always_inline]] void store() noexcept
    {
        _mm_storel_pd (&lanes[0]->x1, x1);
        _mm_storeh_pd (&lanes[1]->x1, x1);
        _mm_storel_pd (&lanes[0]->y1, y1);
        _mm_storeh_pd (&lanes[1]->y1, y1);
    }

    [[gnu::always_inline]] inline __m128d process (__m128d x) noexcept
    {
        const __m128d y = _mm_add_pd (_mm_sub_pd (x, x1), _mm_mul_pd (R, y1));
        x1 = x;
        y1 = y;
        return y;
    }
};

// Two adjacent floats to two doubles and back.
inline __m128d loadPair (const float* p) noexcept
{
    return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p))));
}

inline void storePair (float* p, __m128d v) noexcept
{
    _mm_store_sd (reinterpret_cast<double*> (p), _mm_castps_pd (_mm_cvtpd_ps (v)));
}
