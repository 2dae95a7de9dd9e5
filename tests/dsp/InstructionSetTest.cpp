/*
 * Checks how the instruction set follows from AVX2 support and the EMBERLINE_FORCE_SSE2 variable,
 * and that the choice carries through to the kernel tables and a prepared engine. A scoped guard
 * holds the variable at one value while chooseInstructionSet() runs, so the tests need that
 * function to see the current environment on each call. The variable belongs to the whole process,
 * so the guard has to restore it before the next case.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "dsp/InstructionSet.h"
#include "dsp/ModelKernels.h"
#include "dsp/SaturationEngine.h"
#include "dsp/VectorMath.h"

namespace
{
// Sets an environment variable for the scope, then puts back what was there.
struct ScopedEnvironment
{
    ScopedEnvironment (const char* name, const char* value)
        : name (name)
    {
        // Copied into a string before the change, since the text getenv points to may not survive
        // setenv or unsetenv.
        if (const char* old = std::getenv (name))
            previous = old;

        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (previous)
            setenv (name, previous->c_str(), 1);
        else
            unsetenv (name);
    }

    // A pointer, not a copy: the text must outlive the guard, as the string literals used here do.
    const char* name;
    std::optional<std::string> previous;
};
} // namespace

TEST (InstructionSet, TheOverrideForcesThePortableTable)
{
    const auto widest = VectorMath::hasAvx2 ? InstructionSet::avx2 : InstructionSet::sse2;
    const struct
    {
        const char* value;
        InstructionSet expected;
    } cases[] = { { nullptr, widest }, { "1", InstructionSet::sse2 }, { "0", widest }, { "", widest } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value == nullptr ? "unset" : c.value);
        const ScopedEnvironment env ("EMBERLINE_FORCE_SSE2", c.value);
        EXPECT_EQ (chooseInstructionSet(), c.expected);
        EXPECT_EQ (ModelKernels::tableFor (chooseInstructionSet()).instructionSet, c.expected);
    }
}

TEST (InstructionSet, EveryTableHasAKernelForEveryModel)
{
    for (const auto set : { InstructionSet::sse2, InstructionSet::avx2 })
    {
        const auto& table = ModelKernels::tableFor (set);

        for (const auto& kernel : table.models)
        {
            EXPECT_NE (kernel.run, nullptr) << nameOf (set);
            EXPECT_GT (kernel.runLength, 0);
            EXPECT_LE (kernel.runLength, kMaxBaseSamples);
        }
    }

    // Without AVX2 the AVX2 table is never handed out.
    if (! VectorMath::hasAvx2)
        EXPECT_EQ (ModelKernels::tableFor (InstructionSet::avx2).instructionSet, InstructionSet::sse2);
}

// The engine takes its table when it is prepared, so the override reaches the
// plug-in in a host's process as well.
TEST (InstructionSet, TheEngineChoosesItsTableWhenPrepared)
{
    // The cast gives both elements the type const char*; with a bare nullptr the list's type could
    // not be deduced.
    for (const char* value : { "1", static_cast<const char*> (nullptr) })
    {
        const ScopedEnvironment env ("EMBERLINE_FORCE_SSE2", value);
        SaturationEngine engine;
        engine.prepare (48000.0, 64, {});
        EXPECT_EQ (engine.getInstructionSet(), chooseInstructionSet());
    }
}
