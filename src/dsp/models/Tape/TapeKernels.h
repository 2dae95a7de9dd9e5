#pragma once

#include "dsp/InstructionSet.h"
#include "dsp/models/ModelKernel.h"

namespace ModelKernels
{
// Tape's run-at-a-time kernels for an instruction set (TapeKernels.cpp).
ModelKernel tapeKernel (InstructionSet set) noexcept;
} // namespace ModelKernels
