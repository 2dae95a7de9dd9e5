// Built with AVX2 enabled and without contraction into fused multiply-adds,
// like every AVX2 file: entered only after the run-time check, through the
// AVX2 kernel table.
#include <immintrin.h>
#include <sleef.h>

#include "dsp/Avx2Lanes.h"
#include "dsp/models/Tube/TubeAvx2.h"
#include "dsp/models/Tube/TubeConstants.h"

namespace TubeModel::Avx2
{
using namespace VectorMath::Avx2;

namespace
{
// Four frames share at most two base-rate samples: entry i >> shift for the
// first two frames, (i + 2) >> shift for the other two.
[[gnu::always_inline]] inline __m256 broadcastPair (const float* values, int i, int shift) noexcept
{
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_broadcast_ss (values + (i >> shift))),
                                 _mm_broadcast_ss (values + ((i + 2) >> shift)), 1);
}
} // namespace

void curveRun (const float* in, float* out, int numFrames, const CurveValues& values) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f), slopeRatio = _mm256_set1_ps (kSlopeRatio),
                 tanhOfBias = _mm256_set1_ps (kTanhOfBias);
    const int shift = values.shift;

    for (int i = 0; i < numFrames; i += 4)
    {
        const __m256 a = _mm256_mul_ps (_mm256_loadu_ps (in + 2 * i), broadcastPair (values.driveGain, i, shift));
        const __m256 t1 = Sleef_tanhf8_u35 (a);
        // TubeModel::evenCurveFromTanh, then the blend by h and the compensation W.
        const __m256 e = _mm256_div_ps (_mm256_mul_ps (t1, slopeRatio),
                                        _mm256_add_ps (one, _mm256_mul_ps (t1, tanhOfBias)));
        const __m256 blend = _mm256_add_ps (t1, _mm256_mul_ps (_mm256_sub_ps (e, t1),
                                                               broadcastPair (values.harmonics, i, shift)));
        _mm256_storeu_ps (out + 2 * i, _mm256_mul_ps (blend, broadcastPair (values.compensation, i, shift)));
    }

    _mm256_zeroupper();
}

namespace
{
// Mono: the base-rate value of each lane of curveRunLeft's register, whose
// halves hold frames [i, i + 1, i + 4, i + 5] and [i + 2, i + 3, i + 6, i + 7];
// of the frames from i only count are real, and no entry past the one after
// the last real frame's is read.
[[gnu::always_inline]] inline __m256 leftLanesOf (const float* v, int i, int shift, int count) noexcept
{
    const int j = i >> shift;

    if (shift == 3)
        return _mm256_set1_ps (v[j]);

    if (shift == 2)
    {
        const __m128 pair = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (v + j)));
        const __m128 half = _mm_unpacklo_ps (pair, pair);
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (half), half, 1);
    }

    const __m128 four = count == 8 ? _mm_loadu_ps (v + j)
                                   : _mm_set_ps (count > 6 ? v[j + 3] : 0.0f, count > 4 ? v[j + 2] : 0.0f,
                                                 count > 2 ? v[j + 1] : 0.0f, v[j]);
    return _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (four), _mm256_set_epi32 (3, 3, 1, 1, 2, 2, 0, 0));
}
} // namespace

void curveRunLeft (const float* in, float* out, int numFrames, const CurveValues& values) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f), slopeRatio = _mm256_set1_ps (kSlopeRatio),
                 tanhOfBias = _mm256_set1_ps (kTanhOfBias), zero = _mm256_setzero_ps();
    const int shift = values.shift;

    for (int i = 0; i < numFrames; i += 8)
    {
        const int count = numFrames - i < 8 ? numFrames - i : 8;
        const __m256 x = _mm256_shuffle_ps (_mm256_loadu_ps (in + 2 * i), _mm256_loadu_ps (in + 2 * i + 8),
                                            _MM_SHUFFLE (2, 0, 2, 0));
        const __m256 a = _mm256_mul_ps (x, leftLanesOf (values.driveGain, i, shift, count));
        const __m256 t1 = Sleef_tanhf8_u35 (a);
        const __m256 e = _mm256_div_ps (_mm256_mul_ps (t1, slopeRatio),
                                        _mm256_add_ps (one, _mm256_mul_ps (t1, tanhOfBias)));
        const __m256 blend = _mm256_add_ps (t1, _mm256_mul_ps (_mm256_sub_ps (e, t1),
                                                               leftLanesOf (values.harmonics, i, shift, count)));
        const __m256 y = _mm256_mul_ps (blend, leftLanesOf (values.compensation, i, shift, count));

        // Back to pairs, zero on the right: frames i to i + 3, then i + 4 to i + 7.
        _mm256_storeu_ps (out + 2 * i, _mm256_unpacklo_ps (y, zero));

        if (count > 4)
            _mm256_storeu_ps (out + 2 * i + 8, _mm256_unpackhi_ps (y, zero));
    }

    _mm256_zeroupper();
}

void dcRun (DcPair& dc, float* pairs, int numFrames, const NextPair& next) noexcept
{
    DcLanes dcLanes (dc);

    auto dcFrame = [&] (int i) {
        const __m128d x = _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * i))));
        storeLow (pairs + 2 * i, dcLanes.process (x));
    };

    NextLoad nextLoad (next);
    NextSink nextSink (next);

    if (next.filters == nullptr || next.numFrames < 2)
    {
        for (int i = 0; i < numFrames; ++i)
            dcFrame (i);

        if (next.filters != nullptr)
            pairRun (*next.filters, nextLoad, nextSink, next.numFrames);
    }
    else
    {
        // The DC blocker's recursion beside the next run's filters'.
        PairRun<NextLoad, NextSink> pre (*next.filters, nextLoad, nextSink);
        pre.begin();
        int i = 0;

        // Two frames a step, so that the frames in flight change registers without moves.
        for (; i + 2 <= numFrames && i + 4 <= next.numFrames; i += 2)
        {
            dcFrame (i);
            pre.step (i + 2);
            dcFrame (i + 1);
            pre.step (i + 3);
        }

        for (int k = i; k < numFrames; ++k)
            dcFrame (k);

        for (int k = i + 2; k < next.numFrames; ++k)
            pre.step (k);

        pre.end (next.numFrames);
    }

    dcLanes.store (dc);
    _mm256_zeroupper();
}
} // namespace TubeModel::Avx2
