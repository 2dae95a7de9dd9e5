#include "dsp/oversampling/HalfBandKernels.h"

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
    for (int k = 0; k < numSections; ++k)
        for (auto& s : state[k])
            if (! (s < -1.0e-8f || s > 1.0e-8f))
                s = 0.0f;
}
} // namespace HalfBandKernels
