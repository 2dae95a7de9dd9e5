// Built with AVX2 enabled and without contraction into fused multiply-adds;
// nothing from other headers may be compiled here, so that no AVX2 copy of a
// shared inline function can end up in the rest of the build.
#include <immintrin.h>
#include <sleef.h>

#include "dsp/VectorMathAvx2.h"

namespace VectorMath::Avx2
{
void tanhRun (const float* in, float* out, int numValues) noexcept
{
    for (int i = 0; i < numValues; i += 8)
        _mm256_storeu_ps (out + i, Sleef_tanhf8_u35 (_mm256_loadu_ps (in + i)));

    _mm256_zeroupper();
}

void atanRun (const float* in, float* out, int numValues) noexcept
{
    for (int i = 0; i < numValues; i += 8)
        _mm256_storeu_ps (out + i, Sleef_atanf8_u35 (_mm256_loadu_ps (in + i)));

    _mm256_zeroupper();
}
namespace
{
struct Lanes
{
    __m256d b0, b1, b2, a1, a2, z1, z2;

    // One step of RampedBiquad::process in every lane.
    [[gnu::always_inline]] inline __m256d process (__m256d x) noexcept
    {
        const __m256d y = _mm256_add_pd (_mm256_mul_pd (b0, x), z1);
        z1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (b1, x), _mm256_mul_pd (a1, y)), z2);
        z2 = _mm256_sub_pd (_mm256_mul_pd (b2, x), _mm256_mul_pd (a2, y));
        return y;
    }
};

// The same step on two lanes of a 128-bit half, for the first and last frames.
[[gnu::always_inline]] inline __m128d processHalf (const BiquadPair& f, int lane, __m128d x, __m128d& z1,
                                                   __m128d& z2) noexcept
{
    const __m128d b0 = _mm_load_pd (f.b0 + lane), b1 = _mm_load_pd (f.b1 + lane), b2 = _mm_load_pd (f.b2 + lane);
    const __m128d a1 = _mm_load_pd (f.a1 + lane), a2 = _mm_load_pd (f.a2 + lane);
    const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
    z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
    z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
    return y;
}

[[gnu::always_inline]] inline __m128d loadFrame (const float* in0, const float* in1, int i) noexcept
{
    return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (in0 + i), _mm_load_ss (in1 + i)));
}

[[gnu::always_inline]] inline __m128d rounded (__m128d x) noexcept
{
    return _mm_cvtps_pd (_mm_cvtpd_ps (x));
}
} // namespace

void biquadPairRun (BiquadPair& f, const float* in0, const float* in1, float* pairs, int numFrames) noexcept
{
    if (numFrames < 2)
    {
        // Too short to overlap: one filter after the other.
        __m128d z1 = _mm_load_pd (f.z1), z2 = _mm_load_pd (f.z2);
        __m128d z1b = _mm_load_pd (f.z1 + 2), z2b = _mm_load_pd (f.z2 + 2);

        for (int i = 0; i < numFrames; ++i)
        {
            const __m128d y = rounded (processHalf (f, 0, loadFrame (in0, in1, i), z1, z2));
            _mm_storel_pi (reinterpret_cast<__m64*> (pairs + 2 * i), _mm_cvtpd_ps (processHalf (f, 2, y, z1b, z2b)));
        }

        _mm_store_pd (f.z1, z1), _mm_store_pd (f.z2, z2);
        _mm_store_pd (f.z1 + 2, z1b), _mm_store_pd (f.z2 + 2, z2b);
        return;
    }

    // Frames 0 and 1 through the first filter alone.
    __m128d z1First = _mm_load_pd (f.z1), z2First = _mm_load_pd (f.z2);
    __m128d older = rounded (processHalf (f, 0, loadFrame (in0, in1, 0), z1First, z2First));
    __m128d newer = rounded (processHalf (f, 0, loadFrame (in0, in1, 1), z1First, z2First));

    Lanes l { _mm256_load_pd (f.b0), _mm256_load_pd (f.b1), _mm256_load_pd (f.b2),
              _mm256_load_pd (f.a1), _mm256_load_pd (f.a2),
              _mm256_insertf128_pd (_mm256_castpd128_pd256 (z1First), _mm_load_pd (f.z1 + 2), 1),
              _mm256_insertf128_pd (_mm256_castpd128_pd256 (z2First), _mm_load_pd (f.z2 + 2), 1) };

    // Frame i through the first filter, frame i - 2 through the second: two
    // frames apart, the rounding and lane move between them stay off each
    // filter's own recursion.
    for (int i = 2; i < numFrames; ++i)
    {
        const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (loadFrame (in0, in1, i)), older, 1);
        const __m128 y = _mm256_cvtpd_ps (l.process (x));
        older = newer;
        newer = _mm_cvtps_pd (y);
        _mm_storeh_pi (reinterpret_cast<__m64*> (pairs + 2 * (i - 2)), y);
    }

    // The last two frames through the second filter alone.
    _mm256_store_pd (f.z1, l.z1);
    _mm256_store_pd (f.z2, l.z2);
    __m128d z1Second = _mm_load_pd (f.z1 + 2), z2Second = _mm_load_pd (f.z2 + 2);
    _mm_storel_pi (reinterpret_cast<__m64*> (pairs + 2 * (numFrames - 2)),
                   _mm_cvtpd_ps (processHalf (f, 2, older, z1Second, z2Second)));
    _mm_storel_pi (reinterpret_cast<__m64*> (pairs + 2 * (numFrames - 1)),
                   _mm_cvtpd_ps (processHalf (f, 2, newer, z1Second, z2Second)));
    _mm_store_pd (f.z1 + 2, z1Second);
    _mm_store_pd (f.z2 + 2, z2Second);
    _mm256_zeroupper();
}
} // namespace VectorMath::Avx2
