#pragma once

#include "dsp/InstructionSet.h"
#include "dsp/models/ModelKernel.h"

namespace ModelKernels
{
// Transistor's run-at-a-time kernels for an instruction set (TransistorKernels.cpp).
ModelKernel transistorKernel (InstructionSet set) noexcept;
} // namespace ModelKernels
