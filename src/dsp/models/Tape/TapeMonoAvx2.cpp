// Built with AVX2 enabled and without contraction into fused multiply-adds,
// like every AVX2 file: entered only after the run-time check, through the
// AVX2 kernel table. Tape after its curve in mono: the memory and the filters
// in one loop, where stereo takes them in two passes (its loop for both is
// bound by its operations; one channel leaves room).
#include <immintrin.h>

#include "dsp/Avx2Lanes.h"
#include "dsp/models/Tape/TapeAvx2.h"
#include "dsp/models/Tape/TapeConstants.h"

namespace TapeModel::Avx2
{
using namespace VectorMath::Avx2;

namespace
{
// Lanes 0 and 2 (the left channel's) of two filter pairs as one pair: the first
// filters of a and b in lanes 0 and 1, the second ones in lanes 2 and 3.
void combine (BiquadPair& c, const BiquadPair& a, const BiquadPair& b) noexcept
{
    const auto take = [] (double* to, const double* x, const double* y) {
        to[0] = x[0], to[1] = y[0], to[2] = x[2], to[3] = y[2];
    };
    take (c.b0, a.b0, b.b0), take (c.b1, a.b1, b.b1), take (c.b2, a.b2, b.b2);
    take (c.a1, a.a1, b.a1), take (c.a2, a.a2, b.a2);
    take (c.z1, a.z1, b.z1), take (c.z2, a.z2, b.z2);
}

void split (const BiquadPair& c, BiquadPair& a, BiquadPair& b) noexcept
{
    a.z1[0] = c.z1[0], b.z1[0] = c.z1[1], a.z1[2] = c.z1[2], b.z1[2] = c.z1[3];
    a.z2[0] = c.z2[0], b.z2[0] = c.z2[1], a.z2[2] = c.z2[2], b.z2[2] = c.z2[3];
}
} // namespace

void afterCurveRunMono (BiquadPair& f, DcPair& dc, MemoryLanes& m, const float* scale, const float* width, int shift,
                        float* pairs, int numFrames, const NextPair& next) noexcept
{
    __m128 envelope = _mm_load_ps (m.envelope), follower = _mm_load_ps (m.follower), lag = _mm_load_ps (m.lag);
    const __m128 attack = _mm_load_ps (m.attack), release = _mm_load_ps (m.release),
                 lagCoeff = _mm_load_ps (m.lagCoeff);
    const __m128 one = _mm_set1_ps (1.0f), signBit = _mm_set1_ps (-0.0f), twoOverPi = _mm_set1_ps (kTwoOverPi);

    // The memory of frame i, as afterCurveRun's, in the low lane.
    auto memory = [&] (int i) {
        const __m128 sat = _mm_mul_ps (_mm_mul_ps (_mm_load_ss (pairs + 2 * i), twoOverPi),
                                       _mm_broadcast_ss (scale + (i >> shift)));
        const __m128 level = _mm_andnot_ps (signBit, sat);
        const __m128 above = _mm_cmpgt_ps (level, envelope);
        const __m128 coeff = _mm_blendv_ps (release, attack, above);
        envelope = _mm_add_ps (envelope, _mm_mul_ps (_mm_sub_ps (level, envelope), coeff));
        const __m128 lvl = _mm_min_ps (envelope, one);
        const __m128 w = _mm_mul_ps (_mm_mul_ps (_mm_broadcast_ss (width + (i >> shift)), lvl), lvl);
        follower = _mm_max_ps (_mm_sub_ps (sat, w), follower);
        follower = _mm_min_ps (_mm_add_ps (sat, w), follower);
        lag = _mm_add_ps (lag, _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (follower, sat), lag), lagCoeff));
        return _mm_add_ss (sat, lag);
    };

    // DcBlocker::process in the low lane; its output stays in the register it
    // feeds, so that the recursion takes no move.
    __m128d x1 = _mm_load_sd (dc.x1), y1 = _mm_load_sd (dc.y1);
    const __m128d R = _mm_set_sd (dc.R);
    const __m128 zero = _mm_setzero_ps();

    auto postSink = [&] (int i, __m128 y) {
        const __m128d x = _mm_cvtss_sd (_mm_setzero_pd(), y);
        y1 = _mm_add_sd (_mm_sub_sd (x, x1), _mm_mul_sd (R, y1));
        x1 = x;
        storeLow (pairs + 2 * i, _mm_move_ss (zero, _mm_cvtsd_ss (zero, y1)));
    };

    // The memory, in place, kAhead frames ahead of the filters that read it, so
    // that their step for a frame does not wait on the memory's for the same one:
    // then the two recursions overlap (frame by frame: 0.78 of the bare
    // oversampler for the mono row at 4x, four ahead 0.67, sixteen the same).
    constexpr int kAhead = 4;
    int done = 0;
    auto memoryOf = [&] (int i) {
        for (; done < numFrames && done <= i + kAhead; ++done)
            _mm_store_ss (pairs + 2 * done, memory (done));

        return _mm_load_ss (pairs + 2 * i);
    };

    const float* const nextIn = next.in0;
    float* const nextOut = next.out;
    const int common = next.filters != nullptr && numFrames >= 2 && next.numFrames >= 2
                           ? (numFrames < next.numFrames ? numFrames : next.numFrames)
                           : 0;

    if (common > 0)
    {
        // This run's two filters after the curve and the next run's two ahead of
        // it, the one channel each, in one register: the memory's recursion and
        // the filters' run side by side.
        BiquadPair both;
        combine (both, f, *next.filters);
        auto load = [&] (int i) { return _mm_cvtps_pd (_mm_unpacklo_ps (memoryOf (i), _mm_load_ss (nextIn + i))); };
        auto sink = [&] (int i, __m128 y) {
            postSink (i, y);
            storeLow (nextOut + 2 * i, _mm_move_ss (zero, _mm_movehdup_ps (y)));
        };
        pairRun (both, load, sink, common);
        split (both, f, *next.filters);
    }

    // What is left of either run, alone.
    pairRun (
        f, [&] (int i) { return _mm_cvtps_pd (memoryOf (common + i)); },
        [&] (int i, __m128 y) { postSink (common + i, y); }, numFrames - common);

    if (next.filters != nullptr)
        pairRun (
            *next.filters, [&] (int i) { return _mm_cvtps_pd (_mm_load_ss (nextIn + common + i)); },
            [&] (int i, __m128 y) { storeLow (nextOut + 2 * (common + i), _mm_move_ss (zero, y)); },
            next.numFrames - common);

    _mm_store_sd (dc.x1, x1);
    _mm_store_sd (dc.y1, y1);
    _mm_store_ps (m.envelope, envelope);
    _mm_store_ps (m.follower, follower);
    _mm_store_ps (m.lag, lag);
    _mm256_zeroupper();
}
} // namespace TapeModel::Avx2
