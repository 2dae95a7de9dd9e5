#pragma once

// Which form of the fast kernels the engine runs. Chosen once, when the engine
// is prepared: the widest the processor has, unless EMBERLINE_FORCE_SSE2=1 in
// the environment asks for the portable one (so that tests and the benchmark
// can run it on machines that have AVX2).
enum class InstructionSet
{
    sse2,
    avx2
};

InstructionSet chooseInstructionSet() noexcept;

const char* nameOf (InstructionSet set) noexcept;
