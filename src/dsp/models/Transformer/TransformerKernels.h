#pragma once

#include "dsp/InstructionSet.h"
#include "dsp/models/ModelKernel.h"

namespace ModelKernels
{
// Transformer's run-at-a-time kernels for an instruction set (TransformerKernels.cpp).
ModelKernel transformerKernel (InstructionSet set) noexcept;
} // namespace ModelKernels
