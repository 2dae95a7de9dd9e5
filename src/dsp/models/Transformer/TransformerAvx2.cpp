// Built with AVX2 enabled and without contraction into fused multiply-adds,
// like every AVX2 file: entered only after the run-time check, through the
// AVX2 kernel table.
#include <immintrin.h>

#include "dsp/Avx2Lanes.h"
#include "dsp/models/Transformer/TransformerAvx2.h"

namespace TransformerModel::Avx2
{
using namespace VectorMath::Avx2;

void afterCurveRun (BiquadPair& f, DcPair& dc, float* last, const float* limit, int shift, float* pairs, int numFrames,
                    const float* next0, const float* next1, float* nextPairs, int nextFrames) noexcept
{
    __m128d x1 = _mm_load_pd (dc.x1), y1 = _mm_load_pd (dc.y1);
    const __m128d R = _mm_set1_pd (dc.R);
    __m128 held = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (last)));
    Lanes l { _mm256_load_pd (f.b0), _mm256_load_pd (f.b1), _mm256_load_pd (f.b2), _mm256_load_pd (f.a1),
              _mm256_load_pd (f.a2), _mm256_load_pd (f.z1), _mm256_load_pd (f.z2) };

    // The step limit of frame i, as the two-lane form.
    const auto limited = [&] (int i) {
        const __m128 t = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * i)));
        const __m128 m = _mm_set1_ps (limit[i >> shift]);
        const __m128 minusM = _mm_set1_ps (-limit[i >> shift]);
        const __m128 delta = _mm_sub_ps (t, held);
        const __m128 up = _mm_cmpgt_ps (delta, m), down = _mm_cmplt_ps (delta, minusM);
        const __m128 inner = _mm_or_ps (_mm_and_ps (down, _mm_sub_ps (held, m)), _mm_andnot_ps (down, t));
        held = _mm_or_ps (_mm_and_ps (up, _mm_add_ps (held, m)), _mm_andnot_ps (up, inner));
        return _mm_cvtps_pd (held);
    };

    const auto dcStore = [&] (int i, __m128 y) {
        // DcBlocker::process on both lanes.
        const __m128d x = _mm_cvtps_pd (y);
        const __m128d d = _mm_add_pd (_mm_sub_pd (x, x1), _mm_mul_pd (R, y1));
        x1 = x;
        y1 = d;
        storeLow (pairs + 2 * i, _mm_cvtpd_ps (d));
    };

    const int common = numFrames < nextFrames ? numFrames : nextFrames;
    int i = 0;

    // Frame i of this run through the low cut and of the next through the low boost.
    for (; i < common; ++i)
    {
        const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (limited (i)), loadFrame (next0, next1, i), 1);
        const __m128 y = _mm256_cvtpd_ps (l.process (x));
        storeLow (nextPairs + 2 * i, _mm_movehl_ps (y, y));
        dcStore (i, y);
    }

    _mm256_store_pd (f.z1, l.z1);
    _mm256_store_pd (f.z2, l.z2);
    __m128d z1 = _mm_load_pd (f.z1), z2 = _mm_load_pd (f.z2);

    for (int k = i; k < numFrames; ++k)
        dcStore (k, _mm_cvtpd_ps (processHalf (f, 0, limited (k), z1, z2)));

    _mm_store_pd (f.z1, z1), _mm_store_pd (f.z2, z2);
    z1 = _mm_load_pd (f.z1 + 2), z2 = _mm_load_pd (f.z2 + 2);

    for (int k = i; k < nextFrames; ++k)
        storeLow (nextPairs + 2 * k, _mm_cvtpd_ps (processHalf (f, 2, loadFrame (next0, next1, k), z1, z2)));

    _mm_store_pd (f.z1 + 2, z1), _mm_store_pd (f.z2 + 2, z2);
    _mm_store_pd (dc.x1, x1);
    _mm_store_pd (dc.y1, y1);
    storeLow (last, held);
    _mm256_zeroupper();
}

} // namespace TransformerModel::Avx2
