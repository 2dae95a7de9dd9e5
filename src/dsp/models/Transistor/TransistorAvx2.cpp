// Built with AVX2 enabled and without contraction into fused multiply-adds,
// like every AVX2 file: entered only after the run-time check, through the
// AVX2 kernel table. Only constants come from Transistor.h.
#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include <sleef.h>

#include "dsp/models/Transistor/Transistor.h"
#include "dsp/models/Transistor/TransistorAvx2.h"

namespace TransistorModel::Avx2
{
namespace
{
// mask ? a : b, lane by lane (masks all ones or all zeros).
[[gnu::always_inline]] inline __m256 select8 (__m256 mask, __m256 a, __m256 b) noexcept
{
    return _mm256_blendv_ps (b, a, mask);
}

[[gnu::always_inline]] inline __m256 abs8 (__m256 x) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x); }

// x * y + z rounded once, as VectorMath::fusedMultiplyAdd4: the double sum of the
// exact product rounds to the right float unless it lands on a float midpoint or
// below the normal range; those rare groups take the library's fma lane by lane.
[[gnu::always_inline]] inline __m256 fusedMultiplyAdd8 (__m256 x, __m256 y, __m256 z) noexcept
{
    const __m256d s0 = _mm256_add_pd (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_castps256_ps128 (x)),
                                                     _mm256_cvtps_pd (_mm256_castps256_ps128 (y))),
                                      _mm256_cvtps_pd (_mm256_castps256_ps128 (z)));
    const __m256d s1 = _mm256_add_pd (_mm256_mul_pd (_mm256_cvtps_pd (_mm256_extractf128_ps (x, 1)),
                                                     _mm256_cvtps_pd (_mm256_extractf128_ps (y, 1))),
                                      _mm256_cvtps_pd (_mm256_extractf128_ps (z, 1)));

    const __m256i lowBits = _mm256_set1_epi64x (0x1fffffff);
    const __m256i midpoint = _mm256_set1_epi64x (0x10000000);
    const __m256d smallest = _mm256_set1_pd (0x1.0p-125);
    const __m256d magnitudeMask = _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffff));
    const __m256i onMidpoint =
        _mm256_or_si256 (_mm256_cmpeq_epi64 (_mm256_and_si256 (_mm256_castpd_si256 (s0), lowBits), midpoint),
                         _mm256_cmpeq_epi64 (_mm256_and_si256 (_mm256_castpd_si256 (s1), lowBits), midpoint));
    const __m256d tiny = _mm256_or_pd (_mm256_cmp_pd (_mm256_and_pd (s0, magnitudeMask), smallest, _CMP_LT_OS),
                                       _mm256_cmp_pd (_mm256_and_pd (s1, magnitudeMask), smallest, _CMP_LT_OS));

    if (_mm256_movemask_epi8 (_mm256_or_si256 (onMidpoint, _mm256_castpd_si256 (tiny))) == 0)
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (s0)), _mm256_cvtpd_ps (s1), 1);

    alignas (32) float a[8], b[8], c[8];
    _mm256_store_ps (a, x), _mm256_store_ps (b, y), _mm256_store_ps (c, z);

    for (int k = 0; k < 8; ++k)
        a[k] = std::fma (a[k], b[k], c[k]);

    return _mm256_load_ps (a);
}

// The curve and the crossover dip, as the two-lane kernel's, lane by lane.
struct Shape
{
    const __m256 bias = _mm256_set1_ps (kBias);
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 minusOne = _mm256_set1_ps (-1.0f);
    const __m256 floorValue = _mm256_set1_ps (kFloor);
    const __m256 linear = _mm256_set1_ps (kLinear);
    const __m256 cubic = _mm256_set1_ps (kCubic);
    const __m256 centre = _mm256_set1_ps (kCentre);
    const __m256 band = _mm256_set1_ps (kCrossoverBand);
    const __m256 bandSquared = _mm256_set1_ps (kCrossoverBandSquared);

    [[gnu::always_inline]] inline __m256 curve (__m256 x, __m256 U, __m256 W) const noexcept
    {
        const __m256 c = fusedMultiplyAdd8 (x, U, bias);
        const __m256 u = _mm256_min_ps (c, one);
        const __m256 f = _mm256_sub_ps (_mm256_sub_ps (_mm256_mul_ps (linear, u),
                                                       _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (cubic, u), u), u)),
                                        centre);
        return _mm256_mul_ps (select8 (_mm256_cmp_ps (c, minusOne, _CMP_LT_OS), floorValue, f), W);
    }

    [[gnu::always_inline]] inline __m256 dip (__m256 v, __m256 kv) const noexcept
    {
        const __m256 inside = _mm256_cmp_ps (abs8 (v), band, _CMP_LT_OS);
        const __m256 q = _mm256_sub_ps (one, _mm256_div_ps (_mm256_mul_ps (v, v), bandSquared));
        const __m256 dipped = _mm256_mul_ps (v, _mm256_sub_ps (one, _mm256_mul_ps (_mm256_mul_ps (kv, q), q)));
        return select8 (inside, dipped, v);
    }
};

// The base-rate value of each of eight frames from frame i (a multiple of eight),
// reading no entry past the one after the run's last.
[[gnu::always_inline]] inline __m256 lanesOf (const float* v, int i, int shift, int count) noexcept
{
    const int j = i >> shift;

    if (shift == 3)
        return _mm256_set1_ps (v[j]);

    if (shift == 2)
        return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_set1_ps (v[j])), _mm_set1_ps (v[j + 1]), 1);

    const __m128 four = count == 8 ? _mm_loadu_ps (v + j)
                                   : _mm_set_ps (0.0f, count > 4 ? v[j + 2] : 0.0f, v[j + 1], v[j]);
    return _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (four), _mm256_set_epi32 (3, 3, 2, 2, 1, 1, 0, 0));
}

// DcBlocker::process over eight frames, one after the other: the differences
// x - x1 four at a time, the recursion lane by lane.
// The output stays in its register's low lane (the high lane unused), so that
// the recursion takes no move.
struct Dc
{
    double x1;
    __m128d y1;
    const __m128d R;

    [[gnu::always_inline]] inline __m128d step (__m128d difference) noexcept
    {
        y1 = _mm_add_sd (difference, _mm_mul_sd (R, y1));
        return y1;
    }

    [[gnu::always_inline]] inline __m128 four (__m256d x) noexcept
    {
        // [x1 x0 x1 x2]: each frame's previous input.
        const __m256d previous = _mm256_blend_pd (_mm256_permute4x64_pd (x, _MM_SHUFFLE (2, 1, 0, 0)),
                                                  _mm256_set1_pd (x1), 1);
        const __m256d d = _mm256_sub_pd (x, previous);
        const __m128d dLow = _mm256_castpd256_pd128 (d), dHigh = _mm256_extractf128_pd (d, 1);
        const __m128d y0 = step (dLow);
        const __m128d y1v = step (_mm_unpackhi_pd (dLow, dLow));
        const __m128d y2 = step (dHigh);
        const __m128d y3 = step (_mm_unpackhi_pd (dHigh, dHigh));
        const __m128d xHigh = _mm256_extractf128_pd (x, 1);
        x1 = _mm_cvtsd_f64 (_mm_unpackhi_pd (xHigh, xHigh));
        return _mm256_cvtpd_ps (
            _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_unpacklo_pd (y0, y1v)), _mm_unpacklo_pd (y2, y3), 1));
    }

    [[gnu::always_inline]] inline float one (float v) noexcept
    {
        const double x = (double) v;
        const __m128d y = step (_mm_set_sd (x - x1));
        x1 = x;
        return (float) _mm_cvtsd_f64 (y);
    }
};
} // namespace

void monoRun (const MonoRun& r) noexcept
{
    const Shape shape;
    const __m256 depth = _mm256_set1_ps (kCrossoverDepth), minimum = _mm256_set1_ps (kCrossoverMinimum);
    const __m256 knee = _mm256_set1_ps (r.clipKnee), range = _mm256_set1_ps (r.clipRange),
                 sign = _mm256_set1_ps (-0.0f);
    Dc dc { *r.dcX1, _mm_set_sd (*r.dcY1), _mm_set_sd (r.dcCoeff) };

    for (int i = 0; i < r.numFrames; i += 8)
    {
        const int count = std::min (8, r.numFrames - i);
        alignas (32) float part[8] = {};

        if (count < 8)
            for (int k = 0; k < count; ++k)
                part[k] = r.in[i + k];

        __m256 v = shape.curve (count == 8 ? _mm256_loadu_ps (r.in + i) : _mm256_load_ps (part),
                                lanesOf (r.driveGain, i, r.shift, count), lanesOf (r.compensation, i, r.shift, count));

        // The dip where the base-rate sample's depth reaches the minimum: !(k < minimum).
        const __m256 kv = _mm256_mul_ps (depth, lanesOf (r.normalisedDrive, i, r.shift, count));
        const __m256 crossover = _mm256_cmp_ps (kv, minimum, _CMP_NLT_US);

        if (_mm256_movemask_ps (crossover) != 0)
            v = select8 (crossover, shape.dip (v, kv), v);

        __m256 y;

        if (count == 8)
        {
            const __m128 low = dc.four (_mm256_cvtps_pd (_mm256_castps256_ps128 (v)));
            y = _mm256_insertf128_ps (_mm256_castps128_ps256 (low),
                                      dc.four (_mm256_cvtps_pd (_mm256_extractf128_ps (v, 1))), 1);
        }
        else
        {
            _mm256_store_ps (part, v);

            for (int k = 0; k < count; ++k)
                part[k] = dc.one (part[k]);

            y = _mm256_load_ps (part);
        }

        // Output gain and safety clipper, as the two-lane tail's.
        __m256 o = _mm256_mul_ps (y, lanesOf (r.outputGain, i, r.shift, count));
        const __m256 magnitude = abs8 (o);
        const __m256 over = _mm256_cmp_ps (magnitude, knee, _CMP_NLT_US);

        if (_mm256_movemask_ps (over) != 0)
        {
            const __m256 t = Sleef_tanhf8_u35 (_mm256_div_ps (_mm256_sub_ps (magnitude, knee), range));
            const __m256 clipped = _mm256_or_ps (_mm256_add_ps (knee, _mm256_mul_ps (range, t)),
                                                 _mm256_and_ps (o, sign));
            o = select8 (over, clipped, o);
        }

        if (count == 8)
            _mm256_storeu_ps (r.out + i, o);
        else
        {
            _mm256_store_ps (part, o);

            for (int k = 0; k < count; ++k)
                r.out[i + k] = part[k];
        }
    }

    *r.dcX1 = dc.x1;
    *r.dcY1 = _mm_cvtsd_f64 (dc.y1);
    _mm256_zeroupper();
}
} // namespace TransistorModel::Avx2
