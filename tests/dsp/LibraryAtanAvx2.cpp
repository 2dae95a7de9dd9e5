// Built with -mavx2, so that the library's header declares its eight-lane functions.
#include <immintrin.h>
#include <sleef.h>

#include "dsp/LibraryAtanAvx2.h"

void libraryAtan8 (const float* in, float* out)
{
    _mm256_storeu_ps (out, Sleef_atanf8_u35 (_mm256_loadu_ps (in)));
    _mm256_zeroupper();
}
