/*
 * Picks the kernel form from the environment first and the processor second; a variable value
 * other than exactly 1 counts as unset.
 */
#include "dsp/InstructionSet.h"

#include <cstdlib>
#include <cstring>

#include "dsp/VectorMath.h"

InstructionSet chooseInstructionSet() noexcept
{
    const char* force = std::getenv ("EMBERLINE_FORCE_SSE2");

    if (force != nullptr && std::strcmp (force, "1") == 0)
        return InstructionSet::sse2;

    return VectorMath::hasAvx2 ? InstructionSet::avx2 : InstructionSet::sse2;
}

const char* nameOf (InstructionSet set) noexcept { return set == InstructionSet::avx2 ? "AVX2" : "SSE2"; }
