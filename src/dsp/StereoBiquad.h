#pragma once

#include <algorithm>
#include <emmintrin.h>

#include "dsp/DcBlocker.h"
#include "dsp/RampedBiquad.h"

// The left and right RampedBiquad of one filter, run side by side in the two
// lanes of one register: the same double-precision operations in the same
// order as RampedBiquad::process, so each lane matches it exactly. Load before
// a run of samples, store after it.
struct StereoBiquad
{
    RampedBiquad* lanes[2];
    __m128d b0, b1, b2, a1, a2, z1, z2;
    int rampSamplesLeft;

    StereoBiquad (RampedBiquad& left, RampedBiquad& right) noexcept
        : lanes { &left, &right }
    {
        loadCoefficients();
        z1 = _mm_set_pd (right.z1, left.z1);
        z2 = _mm_set_pd (right.z2, left.z2);
        rampSamplesLeft = std::max (left.rampLength - left.rampPosition, right.rampLength - right.rampPosition);
    }

    void loadCoefficients() noexcept
    {
        const auto& l = *lanes[0];
        const auto& r = *lanes[1];
        b0 = _mm_set_pd (r.b0, l.b0);
        b1 = _mm_set_pd (r.b1, l.b1);
        b2 = _mm_set_pd (r.b2, l.b2);
        a1 = _mm_set_pd (r.a1, l.a1);
        a2 = _mm_set_pd (r.a2, l.a2);
    }

    void store() noexcept
    {
        _mm_storel_pd (&lanes[0]->z1, z1);
        _mm_storeh_pd (&lanes[1]->z1, z1);
        _mm_storel_pd (&lanes[0]->z2, z2);
        _mm_storeh_pd (&lanes[1]->z2, z2);
    }

    // One step of each lane's coefficient glide, before its sample is filtered.
    inline void advanceRamp() noexcept
    {
        if (rampSamplesLeft > 0)
        {
            --rampSamplesLeft;
            lanes[0]->advanceRamp();
            lanes[1]->advanceRamp();
            loadCoefficients();
        }
    }

    inline __m128d process (__m128d x) noexcept
    {
        advanceRamp();
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        return y;
    }

    // Float in, float out, as RampedBiquad::process: the lanes' results are
    // rounded to single precision.
    inline __m128d processRounded (__m128d x) noexcept
    {
        return _mm_cvtps_pd (_mm_cvtpd_ps (process (x)));
    }
};

// Two DcBlockers, one per lane, with the operations of DcBlocker::process.
struct StereoDcBlocker
{
    DcBlocker* lanes[2];
    __m128d x1, y1, R;

    StereoDcBlocker (DcBlocker& left, DcBlocker& right, double pole) noexcept
        : lanes { &left, &right },
          x1 (_mm_set_pd (right.x1, left.x1)),
          y1 (_mm_set_pd (right.y1, left.y1)),
          R (_mm_set1_pd (pole))
    {
    }

    void store() noexcept
    {
        _mm_storel_pd (&lanes[0]->x1, x1);
        _mm_storeh_pd (&lanes[1]->x1, x1);
        _mm_storel_pd (&lanes[0]->y1, y1);
        _mm_storeh_pd (&lanes[1]->y1, y1);
    }

    inline __m128d process (__m128d x) noexcept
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
