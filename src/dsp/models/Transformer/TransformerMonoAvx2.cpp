// Built with AVX2 enabled and without contraction into fused multiply-adds,
// like every AVX2 file: entered only after the run-time check, through the
// AVX2 kernel table. Transformer after its curve in mono: one channel leaves
// half of stereo's lanes idle, so this run's low cut and the next run's low
// boost share one two-lane register, and the step limit runs a few frames ahead
// of them in the same loop.
#include <immintrin.h>
#include <sleef.h>

#include "dsp/Avx2Lanes.h"
#include "dsp/models/Transformer/TransformerAvx2.h"

namespace TransformerModel::Avx2
{
using namespace VectorMath::Avx2;

namespace
{
// Lanes 0 and 2 of a filter pair (the left channel's low cut and low boost) as
// one two-lane filter, RampedBiquad::process in each lane.
struct LeftFilters
{
    __m128d b0, b1, b2, a1, a2, z1, z2;

    static __m128d left (const double* lanes) noexcept { return _mm_setr_pd (lanes[0], lanes[2]); }

    explicit LeftFilters (const BiquadPair& f) noexcept
        : b0 (left (f.b0)),
          b1 (left (f.b1)),
          b2 (left (f.b2)),
          a1 (left (f.a1)),
          a2 (left (f.a2)),
          z1 (left (f.z1)),
          z2 (left (f.z2))
    {
    }

    [[gnu::always_inline]] inline __m128d process (__m128d x) noexcept
    {
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
        z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
        z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        return y;
    }

    // The low cut's state back into lane 0, the low boost's into lane 2.
    void storeCut (BiquadPair& f) const noexcept { _mm_storel_pd (f.z1, z1), _mm_storel_pd (f.z2, z2); }
    void storeBoost (BiquadPair& f) const noexcept { _mm_storeh_pd (f.z1 + 2, z1), _mm_storeh_pd (f.z2 + 2, z2); }
};
} // namespace

void scaledTanhLeftRun (const float* in, const float* driveGain, int shift, float bias, float* out,
                        int numFrames) noexcept
{
    const __m256 b = _mm256_set1_ps (bias);
    const int last = (numFrames - 1) >> shift;

    for (int i = 0; i < numFrames; i += 8)
    {
        // The left values of frames i to i + 7, in order; past the run's last
        // frame (at most six) whatever the buffer holds, whose results go unread.
        const __m256 x = _mm256_castpd_ps (_mm256_permute4x64_pd (
            _mm256_castps_pd (_mm256_shuffle_ps (_mm256_loadu_ps (in + 2 * i), _mm256_loadu_ps (in + 2 * i + 8),
                                                 _MM_SHUFFLE (2, 0, 2, 0))),
            _MM_SHUFFLE (3, 1, 2, 0)));
        const auto entry = [&] (int k) { return (i + k) >> shift < last ? (i + k) >> shift : last; };
        const __m256 u = framePairValues (driveGain, entry (0), entry (2), entry (4), entry (6));
        _mm256_storeu_ps (out + i, Sleef_tanhf8_u35 (_mm256_add_ps (_mm256_mul_ps (x, u), b)));
    }

    _mm256_zeroupper();
}

void afterCurveRunMono (BiquadPair& f, DcPair& dc, float* last, const MonoRun& r) noexcept
{
    // Copies of the run's fields, so that the stores cannot make the compiler read them again.
    float* const values = r.values;
    const float* const limit = r.limit;
    const float* const compensation = r.compensation;
    const int shift = r.shift, numFrames = r.numFrames;
    const __m128 offset = _mm_set_ss (r.offset), signBit = _mm_set1_ps (-0.0f);
    __m128 held = _mm_load_ss (last);

    // The scaling and step limit of frame i, as the two-lane form, in the low
    // lane (the others stay zero), in place.
    const auto limitFrame = [&] (int i) {
        const int j = i >> shift;
        const __m128 t = _mm_mul_ps (_mm_sub_ps (_mm_load_ss (values + i), offset), _mm_load_ss (compensation + j));
        const __m128 m = _mm_load_ss (limit + j);
        const __m128 minusM = _mm_xor_ps (m, signBit);
        const __m128 delta = _mm_sub_ps (t, held);
        const __m128 up = _mm_cmpgt_ps (delta, m), down = _mm_cmplt_ps (delta, minusM);
        held = _mm_blendv_ps (_mm_blendv_ps (t, _mm_sub_ps (held, m), down), _mm_add_ps (held, m), up);
        _mm_store_ss (values + i, held);
    };

    // The step limit kAhead frames ahead of the filters that read it, so that
    // the filters' step for a frame does not wait on the limit's.
    constexpr int kAhead = 4;

    for (int k = 0; k < kAhead && k < numFrames; ++k)
        limitFrame (k);

    const auto limitedOf = [&] (int i) {
        if (i + kAhead < numFrames)
            limitFrame (i + kAhead);

        return _mm_load_ss (values + i);
    };

    // DcBlocker::process in the low lane; its output stays in the register it
    // feeds, so that the recursion takes no move.
    __m128d x1 = _mm_load_sd (dc.x1), y1 = _mm_load_sd (dc.y1);
    const __m128d R = _mm_set_sd (dc.R);
    const __m128 zero = _mm_setzero_ps();

    const auto dcStore = [&] (int i, __m128 y) {
        const __m128d x = _mm_cvtss_sd (_mm_setzero_pd(), y);
        y1 = _mm_add_sd (_mm_sub_sd (x, x1), _mm_mul_sd (R, y1));
        x1 = x;
        _mm_store_ss (values + i, _mm_cvtsd_ss (zero, y1));
    };

    const float* const next = r.next;
    float* const nextPairs = r.nextPairs;
    const int nextFrames = r.nextFrames;
    const int common = numFrames < nextFrames ? numFrames : nextFrames;
    LeftFilters l (f);
    int i = 0;

    // Frame i of this run through the low cut in lane 0, of the next through
    // the low boost in lane 1; the next run's pairs with zero on the right.
    for (; i < common; ++i)
    {
        const __m128 y = _mm_cvtpd_ps (
            l.process (_mm_cvtps_pd (_mm_unpacklo_ps (limitedOf (i), _mm_load_ss (next + i)))));
        storeLow (nextPairs + 2 * i, _mm_insert_ps (y, y, 0x4e));
        dcStore (i, y);
    }

    l.storeCut (f);
    l.storeBoost (f);

    // What is left of either run, alone; the other lane runs on zero and is not kept.
    if (i < numFrames)
    {
        for (; i < numFrames; ++i)
            dcStore (i, _mm_cvtpd_ps (l.process (_mm_cvtps_pd (limitedOf (i)))));

        l.storeCut (f);
    }
    else if (i < nextFrames)
    {
        for (; i < nextFrames; ++i)
        {
            const __m128 y = _mm_cvtpd_ps (l.process (_mm_cvtps_pd (_mm_unpacklo_ps (zero, _mm_load_ss (next + i)))));
            storeLow (nextPairs + 2 * i, _mm_insert_ps (y, y, 0x4e));
        }

        l.storeBoost (f);
    }

    _mm_store_sd (dc.x1, x1);
    _mm_store_sd (dc.y1, y1);
    _mm_store_ss (last, held);
    _mm256_zeroupper();
}
} // namespace TransformerModel::Avx2
