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

void upStageByStage (const Table& table, AllpassLanes* const* stages, int numStages, const float* in0,
                     const float* in1, float* const* buffers0, float* const* buffers1, int numFrames) noexcept
{
    for (int n = 0; n < numStages; ++n)
    {
        table.up (*stages[n], in0, in1, buffers0[n], buffers1[n], numFrames);
        in0 = buffers0[n];
        in1 = buffers1[n];
        numFrames *= 2;
    }
}

void downStageByStage (const Table& table, AllpassLanes* const* stages, DownMemory* const* memories,
                       FractionalDelay* delay, int numStages, float* const* buffers0, float* const* buffers1,
                       float* out0, float* out1, int numFrames) noexcept
{
    for (int n = numStages - 1; n > 0; --n)
        table.down (*stages[n], *memories[n], nullptr, buffers0[n], buffers1[n], buffers0[n - 1], buffers1[n - 1],
                    numFrames << n);

    table.down (*stages[0], *memories[0], delay, buffers0[0], buffers1[0], out0, out1, numFrames);
}
} // namespace HalfBandKernels
