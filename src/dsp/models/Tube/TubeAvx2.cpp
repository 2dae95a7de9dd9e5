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
