#pragma once

#include "dsp/models/ModelType.h"

// Level-compensation gains W per model over the drive range, built once per
// process and read-only afterwards.
namespace CurveTables
{
inline constexpr int kTableSize = 512;
inline constexpr int kNumTables = 5;
inline constexpr int kTubeOddTable = 4; // Tube at tube harmonics 0

// Safe to call from any thread, any number of times.
void ensureCompLutsBuilt();

// The table of index t (a model's index, or kTubeOddTable); the tables must have been built.
const float* table (int t) noexcept;

// d is the normalised drive, already limited to 0..1; h only matters for Tube.
float compensationGain (ModelType type, float d, float h) noexcept;
} // namespace CurveTables
