#pragma once

// The four-lane filter machinery of the AVX2 files, inline. Include it only from
// files built with -mavx2 (which include nothing else of the product's that
// carries code), so that no AVX2 copy of a function reaches the rest of the build.
#include <immintrin.h>
#include <type_traits>

#include "dsp/VectorMathAvx2.h"

namespace VectorMath::Avx2
{
namespace
{
struct Lanes
{
    __m256d b0, b1, b2, a1, a2, z1, z2;

    // One step of RampedBiquad::process in every lane.
    [[gnu::always_inline]] inline __m256d process (__m256d x) noexcept
    {
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (b0, x), z1);
        z1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, x), _mm256_mul_pd (a1, y)), z2);
        z2 = _mm256_sub_pd (_mm256_mul_pd (b2, x), _mm256_mul_pd (a2, y));
        return y;
    }
};

// The same step on two lanes of a 128-bit half, for the first and last frames.
[[gnu::always_inline]] inline __m128d processHalf (const BiquadPair& f, int lane, __m128d x, __m128d& z1,
                                                   __m128d& z2) noexcept
{
    const __m128d b0 = _mm_load_pd (f.b0 + lane), b1 = _mm_load_pd (f.b1 + lane), b2 = _mm_load_pd (f.b2 + lane);
    const __m128d a1 = _mm_load_pd (f.a1 + lane), a2 = _mm_load_pd (f.a2 + lane);
    const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
    z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
    z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
    return y;
}

[[gnu::always_inline]] inline __m128d loadFrame (const float* in0, const float* in1, int i) noexcept
{
    return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (in0 + i), _mm_load_ss (in1 + i)));
}

[[gnu::always_inline]] inline __m128d rounded (__m128d x) noexcept { return _mm_cvtps_pd (_mm_cvtpd_ps (x)); }

// Two filters in series over a run: load (i) gives frame i as doubles, sink (i, y)
// takes the second filter's output for frame i in the low two float lanes. For
// two or more frames: begin, step (i) for i from 2 up, end.
template <typename Load, typename Sink>
struct PairRun
{
    BiquadPair& f;
    Load& load;
    Sink& sink;
    Lanes l;
    __m128d older, newer;

    [[gnu::always_inline]] PairRun (BiquadPair& filters, Load& loader, Sink& sinker) noexcept
        : f (filters),
          load (loader),
          sink (sinker)
    {
    }

    // Frames 0 and 1 through the first filter alone.
    [[gnu::always_inline]] inline void begin() noexcept
    {
        __m128d z1First = _mm_load_pd (f.z1), z2First = _mm_load_pd (f.z2);
        older = rounded (processHalf (f, 0, load (0), z1First, z2First));
        newer = rounded (processHalf (f, 0, load (1), z1First, z2First));
        l = { _mm256_load_pd (f.b0),
              _mm256_load_pd (f.b1),
              _mm256_load_pd (f.b2),
              _mm256_load_pd (f.a1),
              _mm256_load_pd (f.a2),
              _mm256_insertf128_pd (_mm256_castpd128_pd256 (z1First), _mm_load_pd (f.z1 + 2), 1),
              _mm256_insertf128_pd (_mm256_castpd128_pd256 (z2First), _mm_load_pd (f.z2 + 2), 1) };
    }

    // Frame i through the first filter, frame i - 2 through the second: two
    // frames apart, the rounding and lane move between them stay off each
    // filter's own recursion.
    [[gnu::always_inline]] inline void step (int i) noexcept
    {
        const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (load (i)), older, 1);
        const __m128 y = _mm256_cvtpd_ps (l.process (x));
        older = newer;
        newer = _mm_cvtps_pd (y);
        sink (i - 2, _mm_movehl_ps (y, y));
    }

    // The last two frames through the second filter alone.
    [[gnu::always_inline]] inline void end (int numFrames) noexcept
    {
        _mm256_store_pd (f.z1, l.z1);
        _mm256_store_pd (f.z2, l.z2);
        __m128d z1Second = _mm_load_pd (f.z1 + 2), z2Second = _mm_load_pd (f.z2 + 2);
        sink (numFrames - 2, _mm_cvtpd_ps (processHalf (f, 2, older, z1Second, z2Second)));
        sink (numFrames - 1, _mm_cvtpd_ps (processHalf (f, 2, newer, z1Second, z2Second)));
        _mm_store_pd (f.z1 + 2, z1Second);
        _mm_store_pd (f.z2 + 2, z2Second);
    }
};

template <typename Load, typename Sink>
[[gnu::always_inline]] inline void pairRun (BiquadPair& f, Load&& load, Sink&& sink, int numFrames) noexcept
{
    if (numFrames < 2)
    {
        // Too short to overlap: one filter after the other.
        __m128d z1 = _mm_load_pd (f.z1), z2 = _mm_load_pd (f.z2);
        __m128d z1b = _mm_load_pd (f.z1 + 2), z2b = _mm_load_pd (f.z2 + 2);

        for (int i = 0; i < numFrames; ++i)
        {
            const __m128d y = rounded (processHalf (f, 0, load (i), z1, z2));
            sink (i, _mm_cvtpd_ps (processHalf (f, 2, y, z1b, z2b)));
        }

        _mm_store_pd (f.z1, z1), _mm_store_pd (f.z2, z2);
        _mm_store_pd (f.z1 + 2, z1b), _mm_store_pd (f.z2 + 2, z2b);
        return;
    }

    PairRun<std::remove_reference_t<Load>, std::remove_reference_t<Sink>> run (f, load, sink);
    run.begin();

    for (int i = 2; i < numFrames; ++i)
        run.step (i);

    run.end (numFrames);
}

// Mono: a base-rate value for each of eight consecutive frames, taken from
// entries j0 to j3 for frames two by two (a base-rate sample spans at least two
// frames).
[[gnu::always_inline]] inline __m256 framePairValues (const float* v, int j0, int j1, int j2, int j3) noexcept
{
    const __m128 low = _mm_unpacklo_ps (_mm_broadcast_ss (v + j0), _mm_broadcast_ss (v + j1));
    const __m128 high = _mm_unpacklo_ps (_mm_broadcast_ss (v + j2), _mm_broadcast_ss (v + j3));
    return _mm256_permute_ps (_mm256_set_m128 (high, low), _MM_SHUFFLE (3, 1, 2, 0));
}

[[gnu::always_inline]] inline void storeLow (float* p, __m128 v) noexcept
{
    _mm_storel_pi (reinterpret_cast<__m64*> (p), v);
}

// DcBlocker::process on both lanes, its state in registers over a run.
struct DcLanes
{
    __m128d x1, y1;
    const __m128d R;

    [[gnu::always_inline]] explicit DcLanes (const DcPair& dc) noexcept
        : x1 (_mm_load_pd (dc.x1)),
          y1 (_mm_load_pd (dc.y1)),
          R (_mm_set1_pd (dc.R))
    {
    }

    // One frame in both lanes, rounded to single precision in the low two.
    [[gnu::always_inline]] inline __m128 process (__m128d x) noexcept
    {
        const __m128d d = _mm_add_pd (_mm_sub_pd (x, x1), _mm_mul_pd (R, y1));
        x1 = x;
        y1 = d;
        return _mm_cvtpd_ps (d);
    }

    [[gnu::always_inline]] inline void store (DcPair& dc) const noexcept
    {
        _mm_store_pd (dc.x1, x1);
        _mm_store_pd (dc.y1, y1);
    }
};

// The next run's planar input and its pairs out, as PairRun takes them. They
// hold copies of the pointers, so that the stores cannot make the compiler read
// them again.
struct NextLoad
{
    const float* const in0;
    const float* const in1;

    [[gnu::always_inline]] explicit NextLoad (const NextPair& next) noexcept
        : in0 (next.in0),
          in1 (next.in1)
    {
    }

    [[gnu::always_inline]] inline __m128d operator() (int i) const noexcept { return loadFrame (in0, in1, i); }
};

struct NextSink
{
    float* const out;

    [[gnu::always_inline]] explicit NextSink (const NextPair& next) noexcept
        : out (next.out)
    {
    }

    [[gnu::always_inline]] inline void operator() (int i, __m128 y) const noexcept { storeLow (out + 2 * i, y); }
};
} // namespace
} // namespace VectorMath::Avx2
