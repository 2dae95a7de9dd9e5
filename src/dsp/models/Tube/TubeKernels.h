#pragma once

#include "dsp/InstructionSet.h"
#include "dsp/models/ModelKernel.h"

namespace ModelKernels
{
// Tube's run-at-a-time kernels for an instruction set (TubeKernels.cpp).
ModelKernel tubeKernel (InstructionSet set) noexcept;
} // namespace ModelKernels
