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
} // namespace VectorMath::Avx2
