// Built with AVX2 enabled and without contraction into fused multiply-adds,
// like every AVX2 file: entered only after the run-time check, through the
// AVX2 kernel table.
#include <immintrin.h>

#include "dsp/Avx2Lanes.h"
#include "dsp/AtanFmaAvx2.h"
#include "dsp/models/Tape/TapeAvx2.h"
#include "dsp/models/Tape/TapeConstants.h"

namespace TapeModel::Avx2
{
using namespace VectorMath::Avx2;

// The curves with the library's atan inline: its constants stay in registers
// from step to step, without a call.
[[gnu::target ("fma")]] void scaledAtanRun (const float* in, const float* driveGain, int shift, float* out,
                                            int numFrames) noexcept
{
    const __m256 halfPi = _mm256_set1_ps (kHalfPi);

    for (int i = 0; i < numFrames; i += 4)
    {
        const __m256 u = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_broadcast_ss (driveGain + (i >> shift))),
                                               _mm_broadcast_ss (driveGain + ((i + 2) >> shift)), 1);
        const __m256 x = _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (in + 2 * i), u), halfPi);
        _mm256_storeu_ps (out + 2 * i, atanFma (x));
    }

    _mm256_zeroupper();
}

[[gnu::target ("fma")]] void scaledAtanLeftRun (const float* in, const float* driveGain, int shift, float* out,
                                                int numFrames) noexcept
{
    const __m256 halfPi = _mm256_set1_ps (kHalfPi);
    const __m256 zero = _mm256_setzero_ps();

    auto scaled = [&] (int i) {
        const __m256 u = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_broadcast_ss (driveGain + (i >> shift))),
                                               _mm_broadcast_ss (driveGain + ((i + 2) >> shift)), 1);
        return _mm256_mul_ps (_mm256_mul_ps (_mm256_loadu_ps (in + 2 * i), u), halfPi);
    };

    int i = 0;

    // Eight frames a step: their left values in one register, [0 1 4 5 | 2 3 6 7],
    // which the unpacks put back in order.
    for (; i + 8 <= numFrames; i += 8)
    {
        const __m256 t = atanFma (_mm256_shuffle_ps (scaled (i), scaled (i + 4), _MM_SHUFFLE (2, 0, 2, 0)));
        _mm256_storeu_ps (out + 2 * i, _mm256_unpacklo_ps (t, zero));
        _mm256_storeu_ps (out + 2 * i + 8, _mm256_unpackhi_ps (t, zero));
    }

    for (; i < numFrames; i += 4)
        _mm256_storeu_ps (out + 2 * i, _mm256_blend_ps (atanFma (scaled (i)), zero, 0xaa));

    _mm256_zeroupper();
}

void afterCurveRun (BiquadPair& f, DcPair& dc, MemoryLanes& m, const float* scale, const float* width, int shift,
                    float* pairs, int numFrames, const NextPair& next) noexcept
{
    DcLanes dcLanes (dc);
    __m128 envelope = _mm_load_ps (m.envelope), follower = _mm_load_ps (m.follower), lag = _mm_load_ps (m.lag);
    const __m128 attack = _mm_load_ps (m.attack), release = _mm_load_ps (m.release),
                 lagCoeff = _mm_load_ps (m.lagCoeff);
    const __m128 one = _mm_set1_ps (1.0f), signBit = _mm_set1_ps (-0.0f), twoOverPi = _mm_set1_ps (kTwoOverPi);

    // The memory (envelope, backlash follower, lag) as the two-lane TapeMemory,
    // over the whole run first: its recursion alone does better than beside the
    // filters' in one loop. Frames go two at a time, which share a base-rate
    // sample (shift at least 1): the scaling and the level of both in one
    // register, one broadcast of each value, one load and one store.
    auto memoryStep = [&] (__m128 sat, __m128 level, __m128 w0) {
        const __m128 above = _mm_cmpgt_ps (level, envelope);
        const __m128 coeff = _mm_blendv_ps (release, attack, above);
        envelope = _mm_add_ps (envelope, _mm_mul_ps (_mm_sub_ps (level, envelope), coeff));
        const __m128 lvl = _mm_min_ps (envelope, one);
        const __m128 w = _mm_mul_ps (_mm_mul_ps (w0, lvl), lvl);
        follower = _mm_max_ps (_mm_sub_ps (sat, w), follower);
        follower = _mm_min_ps (_mm_add_ps (sat, w), follower);
        lag = _mm_add_ps (lag, _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (follower, sat), lag), lagCoeff));
        return _mm_add_ps (sat, lag);
    };

    int frame = 0;

    for (; frame + 2 <= numFrames; frame += 2)
    {
        const int j = frame >> shift;
        const __m128 sat = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (pairs + 2 * frame), twoOverPi),
                                       _mm_broadcast_ss (scale + j));
        const __m128 level = _mm_andnot_ps (signBit, sat);
        const __m128 w0 = _mm_broadcast_ss (width + j);
        const __m128 first = memoryStep (sat, level, w0);
        const __m128 second = memoryStep (_mm_movehl_ps (sat, sat), _mm_movehl_ps (level, level), w0);
        _mm_storeu_ps (pairs + 2 * frame, _mm_movelh_ps (first, second));
    }

    if (frame < numFrames)
    {
        const __m128 curve = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * frame)));
        const __m128 sat = _mm_mul_ps (_mm_mul_ps (curve, twoOverPi), _mm_broadcast_ss (scale + (frame >> shift)));
        storeLow (pairs + 2 * frame,
                  memoryStep (sat, _mm_andnot_ps (signBit, sat), _mm_broadcast_ss (width + (frame >> shift))));
    }

    auto load = [&] (int i) {
        return _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (pairs + 2 * i))));
    };

    auto sink = [&] (int i, __m128 y) { storeLow (pairs + 2 * i, dcLanes.process (_mm_cvtps_pd (y))); };
    NextLoad nextLoad (next);
    NextSink nextSink (next);

    if (next.filters == nullptr || numFrames < 2 || next.numFrames < 2)
    {
        pairRun (f, load, sink, numFrames);

        if (next.filters != nullptr)
            pairRun (*next.filters, nextLoad, nextSink, next.numFrames);
    }
    else
    {
        // The next run's filters ahead of the curve in the same loop, a third
        // and fourth recursion beside these.
        PairRun<decltype (load), decltype (sink)> post (f, load, sink);
        PairRun<NextLoad, NextSink> pre (*next.filters, nextLoad, nextSink);
        post.begin();
        pre.begin();
        const int common = numFrames < next.numFrames ? numFrames : next.numFrames;
        int i = 2;

        // Two frames a step, so that the frames in flight change registers without moves.
        for (; i + 2 <= common; i += 2)
        {
            post.step (i);
            pre.step (i);
            post.step (i + 1);
            pre.step (i + 1);
        }

        for (; i < common; ++i)
        {
            post.step (i);
            pre.step (i);
        }

        for (int k = i; k < numFrames; ++k)
            post.step (k);

        for (int k = i; k < next.numFrames; ++k)
            pre.step (k);

        post.end (numFrames);
        pre.end (next.numFrames);
    }

    dcLanes.store (dc);
    _mm_store_ps (m.envelope, envelope);
    _mm_store_ps (m.follower, follower);
    _mm_store_ps (m.lag, lag);
    _mm256_zeroupper();
}

} // namespace TapeModel::Avx2
