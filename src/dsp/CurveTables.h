#pragma once

#include "dsp/models/ModelType.h"

// Level-compensation gains W per model over the drive range, built once per
// process on first use and read-only afterwards.
namespace CurveTables
{
inline constexpr int kTableSize = 512;

// One table per model, then one per model that blends two curves (Tube).
int numTables() noexcept;

// The table of a model's curve at tube harmonics 0, for a model that blends two.
int blendTable (ModelType type) noexcept;

// Builds the tables now rather than at their first use; any thread, any number of times.
void ensureCompLutsBuilt();

// The table of index t (a model's index, or a blendTable).
const float* table (int t) noexcept;

// d is the normalised drive, already limited to 0..1; h only matters for a model that blends.
float compensationGain (ModelType type, float d, float h) noexcept;
} // namespace CurveTables
