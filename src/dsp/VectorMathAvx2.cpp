// Built with AVX2 enabled and without contraction into fused multiply-adds;
// nothing from other headers may be compiled here (apart from the AVX2-only
// dsp/Avx2Lanes.h and dsp/AtanFmaAvx2.h), so that no AVX2 copy of a shared inline function can end
// up in the rest of the build. The models' own AVX2 files sit beside them in
// dsp/models/.
#include <immintrin.h>
#include <sleef.h>

#include "dsp/Avx2Lanes.h"
#include "dsp/AtanFmaAvx2.h"
#include "dsp/VectorMathAvx2.h"

namespace VectorMath::Avx2
{
void tanhRun (const float* in, float* out, int numValues) noexcept
{
    for (int i = 0; i < numValues; i += 8)
        _mm256_storeu_ps (out + i, Sleef_tanhf8_u35 (_mm256_loadu_ps (in + i)));

    _mm256_zeroupper();
}

// The library's atan, inline (dsp/AtanFmaAvx2.h), as Tape's curves take it.
[[gnu::target ("fma")]] void atanRun (const float* in, float* out, int numValues) noexcept
{
    for (int i = 0; i < numValues; i += 8)
        _mm256_storeu_ps (out + i, atanFma (_mm256_loadu_ps (in + i)));

    _mm256_zeroupper();
}

void biquadPairRun (BiquadPair& f, const float* in0, const float* in1, float* pairs, int numFrames) noexcept
{
    pairRun (
        f, [&] (int i) { return loadFrame (in0, in1, i); }, [&] (int i, __m128 y) { storeLow (pairs + 2 * i, y); },
        numFrames);
    _mm256_zeroupper();
}

bool gainRun (const float* pairs, const float* gain, int shift, float* out0, float* out1, int numFrames,
              float knee) noexcept
{
    const __m256 signBit = _mm256_set1_ps (-0.0f), threshold = _mm256_set1_ps (knee);
    const __m256i planar = _mm256_setr_epi32 (0, 2, 4, 6, 1, 3, 5, 7);
    __m256 over = _mm256_setzero_ps();
    int i = 0;

    for (; i + 4 <= numFrames; i += 4)
    {
        const __m256 g = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_broadcast_ss (gain + (i >> shift))),
                                               _mm_broadcast_ss (gain + ((i + 2) >> shift)), 1);
        const __m256 o = _mm256_mul_ps (_mm256_loadu_ps (pairs + 2 * i), g);
        over = _mm256_or_ps (over, _mm256_cmp_ps (_mm256_andnot_ps (signBit, o), threshold, _CMP_NLT_UQ));
        const __m256 p = _mm256_permutevar8x32_ps (o, planar);
        _mm_storeu_ps (out0 + i, _mm256_castps256_ps128 (p));
        _mm_storeu_ps (out1 + i, _mm256_extractf128_ps (p, 1));
    }

    if (i < numFrames)
    {
        // The last two frames, which share one base-rate sample.
        const __m128 o = _mm_mul_ps (_mm_loadu_ps (pairs + 2 * i), _mm_broadcast_ss (gain + (i >> shift)));
        over = _mm256_or_ps (over, _mm256_zextps128_ps256 (
                                       _mm_cmpnlt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), o), _mm_set1_ps (knee))));
        const __m128 p = _mm_shuffle_ps (o, o, _MM_SHUFFLE (3, 1, 2, 0));
        _mm_storel_pi (reinterpret_cast<__m64*> (out0 + i), p);
        _mm_storeh_pi (reinterpret_cast<__m64*> (out1 + i), p);
    }

    const bool any = _mm256_movemask_ps (over) != 0;
    _mm256_zeroupper();
    return any;
}

bool gainRunLeft (const float* values, const float* gain, int shift, float* out, int numFrames, float knee) noexcept
{
    const __m256 signBit = _mm256_set1_ps (-0.0f), threshold = _mm256_set1_ps (knee);
    __m256 over = _mm256_setzero_ps();
    int i = 0;

    for (; i + 8 <= numFrames; i += 8)
    {
        const __m256 g = framePairValues (gain, i >> shift, (i + 2) >> shift, (i + 4) >> shift, (i + 6) >> shift);
        const __m256 o = _mm256_mul_ps (_mm256_loadu_ps (values + i), g);
        over = _mm256_or_ps (over, _mm256_cmp_ps (_mm256_andnot_ps (signBit, o), threshold, _CMP_NLT_UQ));
        _mm256_storeu_ps (out + i, o);
    }

    // The last two, four or six frames.
    for (; i < numFrames; i += 2)
    {
        const __m128 o = _mm_mul_ps (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (values + i))),
                                     _mm_broadcast_ss (gain + (i >> shift)));
        over = _mm256_or_ps (over, _mm256_zextps128_ps256 (
                                       _mm_cmpnlt_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), o), _mm_set1_ps (knee))));
        storeLow (out + i, o);
    }

    const bool any = _mm256_movemask_ps (over) != 0;
    _mm256_zeroupper();
    return any;
}
} // namespace VectorMath::Avx2
