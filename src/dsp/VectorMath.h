#pragma once

#include <emmintrin.h>
#include <sleef.h>

#include "dsp/VectorMathAvx2.h"

// Four-lane single-precision helpers for the oversampled path. Only SSE2 is
// assumed at build time; the transcendental functions pick their instruction
// set when the process starts. Every operation here is the float operation the
// per-sample code performs, lane by lane, so results match it bit for bit apart
// from the tanh and atan: the library's 3.5-ulp functions, measured within 2.7
// ulp of the exact value and 4 ulp of the C library's tanhf and atanf.
namespace VectorMath
{
inline __m128 tanh4 (__m128 x) noexcept { return Sleef_tanhf4_u35 (x); }
inline __m128 atan4 (__m128 x) noexcept { return Sleef_atanf4_u35 (x); }

// Whether the processor has AVX2, and FMA, which the AVX2 kernels' inline atan
// takes as the library's does there; decided once when the library loads, never
// on the audio thread. The engine's choice of kernels is dsp/InstructionSet.h.
inline const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0 && __builtin_cpu_supports ("fma") != 0;
}();

// tanh or atan of numValues floats (a multiple of four; buffers hold a
// multiple of eight): eight lanes at a time when wide (AVX2 only).
inline void tanhRun (const float* in, float* out, int numValues, bool wide) noexcept
{
    if (wide)
        return Avx2::tanhRun (in, out, numValues);

    for (int i = 0; i < numValues; i += 4)
        _mm_store_ps (out + i, tanh4 (_mm_load_ps (in + i)));
}

inline void atanRun (const float* in, float* out, int numValues, bool wide) noexcept
{
    if (wide)
        return Avx2::atanRun (in, out, numValues);

    for (int i = 0; i < numValues; i += 4)
        _mm_store_ps (out + i, atan4 (_mm_load_ps (in + i)));
}

inline __m128 abs4 (__m128 x) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), x); }

// mask ? a : b, lane by lane.
inline __m128 select4 (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

inline __m128d select2 (__m128d mask, __m128d a, __m128d b) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b));
}

// x * y + z with a single rounding, for floats, without a hardware fused
// multiply-add. The product of two floats is exact in double; the sum is
// rounded to odd in double (53 >= 24 + 2 bits), after which rounding to float
// gives the correctly rounded result, ties included. Two lanes at a time.
inline __m128d fusedMultiplyAddRoundToOdd (__m128d x, __m128d y, __m128d z) noexcept
{
    const __m128d p = _mm_mul_pd (x, y);
    const __m128d s = _mm_add_pd (p, z);

    // Exact error of the sum (two-sum).
    const __m128d bb = _mm_sub_pd (s, p);
    const __m128d err = _mm_add_pd (_mm_sub_pd (p, _mm_sub_pd (s, bb)), _mm_sub_pd (z, bb));

    const __m128i bits = _mm_castpd_si128 (s);
    const __m128i one = _mm_set_epi32 (0, 1, 0, 1);
    const __m128i lowDwordEven = _mm_cmpeq_epi32 (_mm_and_si128 (bits, one), _mm_setzero_si128());
    const __m128i even = _mm_shuffle_epi32 (lowDwordEven, _MM_SHUFFLE (2, 2, 0, 0));
    const __m128i inexact = _mm_castpd_si128 (_mm_cmpneq_pd (err, _mm_setzero_pd()));

    // Step one unit in the last place towards the exact value: up in magnitude
    // when the error has the sign of the sum, down otherwise.
    const __m128i signsDiffer = _mm_shuffle_epi32 (_mm_srai_epi32 (_mm_castpd_si128 (_mm_xor_pd (err, s)), 31),
                                                   _MM_SHUFFLE (3, 3, 1, 1));
    const __m128i step = _mm_or_si128 (signsDiffer, _mm_set_epi32 (0, 1, 0, 1));
    const __m128i adjust = _mm_and_si128 (step, _mm_and_si128 (even, inexact));
    return _mm_castsi128_pd (_mm_add_epi64 (bits, adjust));
}

// Four float lanes of x * y + z, fused. The double sum p + z (p exact) rounds
// to the same float as the exact value unless it lands on a float midpoint (its
// 29 low bits 1 followed by zeros) or lies below the normal float range; only
// then is the sum rounded to odd first.
inline __m128 fusedMultiplyAdd4 (__m128 x, __m128 y, __m128 z) noexcept
{
    const __m128 xHigh = _mm_movehl_ps (x, x);
    const __m128 yHigh = _mm_movehl_ps (y, y);
    const __m128 zHigh = _mm_movehl_ps (z, z);
    const __m128d x0 = _mm_cvtps_pd (x), y0 = _mm_cvtps_pd (y), z0 = _mm_cvtps_pd (z);
    const __m128d x1 = _mm_cvtps_pd (xHigh), y1 = _mm_cvtps_pd (yHigh), z1 = _mm_cvtps_pd (zHigh);
    const __m128d s0 = _mm_add_pd (_mm_mul_pd (x0, y0), z0);
    const __m128d s1 = _mm_add_pd (_mm_mul_pd (x1, y1), z1);

    const __m128i lowBits = _mm_set_epi32 (0, 0x1fffffff, 0, 0x1fffffff);
    const __m128i midpoint = _mm_set_epi32 (-1, 0x10000000, -1, 0x10000000);
    const __m128d smallest = _mm_set1_pd (0x1.0p-125);
    const __m128d magnitudeMask = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffff));
    const __m128i onMidpoint = _mm_or_si128 (_mm_cmpeq_epi32 (_mm_and_si128 (_mm_castpd_si128 (s0), lowBits), midpoint),
                                             _mm_cmpeq_epi32 (_mm_and_si128 (_mm_castpd_si128 (s1), lowBits),
                                                              midpoint));
    const __m128d tiny = _mm_or_pd (_mm_cmplt_pd (_mm_and_pd (s0, magnitudeMask), smallest),
                                    _mm_cmplt_pd (_mm_and_pd (s1, magnitudeMask), smallest));

    if (_mm_movemask_epi8 (_mm_or_si128 (onMidpoint, _mm_castpd_si128 (tiny))) == 0)
        return _mm_movelh_ps (_mm_cvtpd_ps (s0), _mm_cvtpd_ps (s1));

    const __m128d lo = fusedMultiplyAddRoundToOdd (x0, y0, z0);
    const __m128d hi = fusedMultiplyAddRoundToOdd (x1, y1, z1);
    return _mm_movelh_ps (_mm_cvtpd_ps (lo), _mm_cvtpd_ps (hi));
}
} // namespace VectorMath
