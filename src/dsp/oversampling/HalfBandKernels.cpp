#include "dsp/oversampling/HalfBandKernels.h"

#include <xmmintrin.h>

namespace HalfBandKernels
{
void AllpassLanes::setCoefficients (const HalfBandDesign::Cascade& cascade) noexcept
{
    numSections = cascade.directSections;
    delayedBranchShorter = cascade.delayedSections < cascade.directSections;

    for (int k = 0; k < HalfBandDesign::kMaxSectionsPerBranch; ++k)
    {
        const float direct = k < cascade.directSections ? cascade.direct[(size_t) k] : 0.0f;
        const float delayed = k < cascade.delayedSections ? cascade.delayed[(size_t) k] : 0.0f;
        alpha[k][0] = alpha[k][2] = direct;
        alpha[k][1] = alpha[k][3] = delayed;
    }

    clearState();
}

void AllpassLanes::clearState() noexcept
{
    for (auto& section : state)
        for (auto& s : section)
            s = 0.0f;
}

void AllpassLanes::snapToZero() noexcept
{
    // A section's four lanes at once: a lane stays only where it is below -1e-8 or
    // above 1e-8; NaN compares false both ways, so it becomes zero too.
    const __m128 below = _mm_set1_ps (-1.0e-8f), above = _mm_set1_ps (1.0e-8f);

    for (int k = 0; k < numSections; ++k)
    {
        const __m128 s = _mm_load_ps (state[k]);
        _mm_store_ps (state[k], _mm_and_ps (s, _mm_or_ps (_mm_cmplt_ps (s, below), _mm_cmpgt_ps (s, above))));
    }
}
} // namespace HalfBandKernels
