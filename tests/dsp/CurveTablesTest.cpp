/*
 * Checks the gain-compensation tables and the lookup that reads them. The first tests look at raw
 * entries; the later ones call compensationGain and compare it with the entries it should have
 * used. A drive of 0 to 1 maps to a position of 0 to 511 in a table, so a drive written as k / 511
 * aims at entry k. Tube mixes two tables, while the other models read one, and the last test shows
 * that a second processor leaves this shared data as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PluginProcessor.h"
#include "dsp/CurveTables.h"
#include "dsp/models/ModelType.h"

namespace
{
struct TableEntry
{
    int table;
    int entry;
    float expected;
    float tolerance;
};

// The tables' approximate contents; four-digit figures are good to about 1e-3.
const TableEntry kEntries[] = {
    { 0, 0, 1.000000f, 1e-5f },   { 1, 0, 1.000000f, 1e-5f },   { 2, 0, 1.002502f, 1e-5f },
    { 3, 0, 0.666667f, 1e-5f },   { 4, 0, 1.000000f, 1e-5f },   { 0, 128, 0.5173f, 1e-3f },
    { 1, 128, 0.5473f, 1e-3f },   { 2, 128, 0.5261f, 1e-3f },   { 3, 128, 0.3858f, 1e-3f },
    { 4, 128, 0.5251f, 1e-3f },   { 0, 255, 0.4089f, 1e-3f },   { 1, 255, 0.4377f, 1e-3f },
    { 2, 255, 0.4222f, 1e-3f },   { 3, 255, 0.3442f, 1e-3f },   { 4, 255, 0.4217f, 1e-3f },
    { 0, 511, 0.940015f, 1e-5f }, { 1, 511, 1.012981f, 1e-5f }, { 2, 511, 1.000000f, 1e-5f },
    { 3, 511, 1.000000f, 1e-5f }, { 4, 511, 1.000000f, 1e-5f },
};
} // namespace

TEST (CurveTables_, MatchTheTableOfApproximateContents)
{
    for (const auto& e : kEntries)
        EXPECT_NEAR (CurveTables::table (e.table)[e.entry], e.expected, e.tolerance)
            << "table " << e.table << " entry " << e.entry;
}

TEST (CurveTables_, EveryEntryIsFiniteAndPositive)
{
    for (int t = 0; t < CurveTables::numTables(); ++t)
        for (int j = 0; j < CurveTables::kTableSize; ++j)
        {
            const float w = CurveTables::table (t)[j];
            ASSERT_TRUE (std::isfinite (w) && w > 0.0f) << "table " << t << " entry " << j;
        }
}

TEST (CurveTables_, FullDriveUsesTheLastEntryAlone)
{
    // These comparisons are exact because the position falls on an entry: the slightest weight
    // given to another entry would show.
    for (ModelType type : { ModelType::Tape, ModelType::Transformer, ModelType::Transistor })
        EXPECT_EQ (CurveTables::compensationGain (type, 1.0f, 0.3f), CurveTables::table (indexOf (type))[511])
            << indexOf (type);

    EXPECT_EQ (CurveTables::compensationGain (ModelType::Tube, 1.0f, 1.0f), CurveTables::table (0)[511]);
    EXPECT_EQ (CurveTables::compensationGain (ModelType::Tube, 1.0f, 0.0f),
               CurveTables::table (CurveTables::blendTable (ModelType::Tube))[511]);
    // The same holds at the bottom of the range, where position 0 is entry 0 with no share of
    // entry 1.
    EXPECT_EQ (CurveTables::compensationGain (ModelType::Tape, 0.0f, 0.0f),
               CurveTables::table (indexOf (ModelType::Tape))[0]);
}

TEST (CurveTables_, TubeBlendsItsTwoTablesByTheHarmonics)
{
    // Half way between 1.000000 (odd table) and 0.940015 (even table).
    EXPECT_NEAR (CurveTables::compensationGain (ModelType::Tube, 1.0f, 0.5f), 0.97001f, 1e-5f);

    // Harmonics of 0 and 1 give the two pure tables at position 200, so 0.25 must lie a quarter of
    // the way from odd to even.
    const float d = 200.0f / 511.0f;
    const float odd = CurveTables::compensationGain (ModelType::Tube, d, 0.0f);
    const float even = CurveTables::compensationGain (ModelType::Tube, d, 1.0f);
    EXPECT_NEAR (CurveTables::compensationGain (ModelType::Tube, d, 0.25f), odd + (even - odd) * 0.25f, 1e-6f);
}

TEST (CurveTables_, LookupInterpolatesBetweenNeighbouringEntries)
{
    const float* t = CurveTables::table (indexOf (ModelType::Transistor));
    // Position 128.5 is half way between two entries, so the result is their plain mean.
    const float d = 128.5f / 511.0f;
    EXPECT_NEAR (CurveTables::compensationGain (ModelType::Transistor, d, 0.0f), 0.5f * (t[128] + t[129]), 1e-5f);
}

TEST (CurveTables_, UnityDriveCompensatesTheSmallSignalGain)
{
    // Transistor: 1.5 x U x W = 1 at 0 dB of drive.
    EXPECT_NEAR (1.5f * CurveTables::compensationGain (ModelType::Transistor, 0.0f, 0.0f), 1.0f, 1e-6f);
    EXPECT_NEAR (0.997504f * CurveTables::compensationGain (ModelType::Transformer, 0.0f, 0.0f), 1.0f, 1e-6f);
}

TEST (CurveTables_, AnotherProcessorLeavesTheTablesBitIdentical)
{
    // The tables lie back to back from table 0, so one range copies them all. The inner scope
    // destroys the second processor before the comparison.
    const std::vector<float> before (CurveTables::table (0),
                                     CurveTables::table (0) + CurveTables::numTables() * CurveTables::kTableSize);

    {
        SaturatorProcessor second;
        second.prepareToPlay (48000.0, 256);
    }

    EXPECT_EQ (std::memcmp (before.data(), CurveTables::table (0), before.size() * sizeof (float)), 0);
}
