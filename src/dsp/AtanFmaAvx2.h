#pragma once

// The library's eight-lane 3.5-ulp atan (Sleef_atanf8_u35) as its dispatcher
// takes it on every processor with AVX2 and FMA, operation for operation, and
// inline: a loop that waits on a recursion can take it beside, where a call
// would take that loop's registers to the stack and back. Same bits for every
// input (checked against the library over all 2^32 of them). Include it only
// from files built for AVX2, and call it only from code built with FMA too
// (#pragma GCC target ("fma")).
#include <cstdint>
#include <immintrin.h>

namespace VectorMath::Avx2
{
namespace
{
[[gnu::always_inline]] inline __m256 bitsOf (unsigned v) noexcept
{
    return _mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<int> (v)));
}

[[gnu::always_inline, gnu::target ("fma")]] inline __m256 atanFma (__m256 x) noexcept
{
    // Above 1, atan (x) = pi / 2 - atan (1 / x): q's bit 0 says so, bit 1 is x's sign.
    const __m256i one = _mm256_set1_epi32 (1);
    const __m256i top = _mm256_srli_epi32 (_mm256_castps_si256 (x), 30);
    const __m256 magnitude = _mm256_and_ps (x, bitsOf (0x7fffffffu));
    const __m256 above = _mm256_cmp_ps (_mm256_set1_ps (1.0f), magnitude, _CMP_LT_OS);
    const __m256 q = _mm256_blendv_ps (_mm256_castsi256_ps (_mm256_and_si256 (top, _mm256_set1_epi32 (2))),
                                       _mm256_castsi256_ps (_mm256_or_si256 (top, one)), above);
    const __m256 s = _mm256_blendv_ps (magnitude, _mm256_div_ps (_mm256_set1_ps (1.0f), magnitude), above);

    // The polynomial in s^2, by Estrin's scheme as the library has it.
    const __m256 t = _mm256_mul_ps (s, s);
    const __m256 t2 = _mm256_mul_ps (t, t);
    const __m256 t4 = _mm256_mul_ps (t2, t2);
    const __m256 high = _mm256_fmadd_ps (t2, _mm256_fmadd_ps (t, bitsOf (0x3b390ccdu), bitsOf (0xbc82b80du)),
                                         _mm256_fmadd_ps (t, bitsOf (0x3d2e19b6u), bitsOf (0xbd995ffau)));
    const __m256 low = _mm256_fmadd_ps (t2, _mm256_fmadd_ps (t, bitsOf (0x3dd9ccf2u), bitsOf (0xbe116f9fu)),
                                        _mm256_fmadd_ps (t, bitsOf (0x3e4cb9a7u), bitsOf (0xbeaaaa5du)));
    const __m256 r = _mm256_fmadd_ps (_mm256_mul_ps (_mm256_fmadd_ps (t4, high, low), t), s, s);

    const __m256i qBits = _mm256_castps_si256 (q);
    const __m256i folds = _mm256_sub_epi32 (_mm256_setzero_si256(), _mm256_and_si256 (qBits, one));
    const __m256 folded = _mm256_blendv_ps (r, _mm256_sub_ps (bitsOf (0x3fc90fdbu), r), _mm256_castsi256_ps (folds));
    const __m256i sign = _mm256_and_si256 (_mm256_slli_epi32 (qBits, 30), _mm256_set1_epi32 (INT32_MIN));
    return _mm256_castsi256_ps (_mm256_xor_si256 (sign, _mm256_castps_si256 (folded)));
}
} // namespace
} // namespace VectorMath::Avx2
