/*
 * Tabulates, for each saturation curve, a make-up gain against normalised drive, and interpolates
 * it on request. Tables lie back to back in one array: a main table per model in model order, then
 * one per model that has a blend curve, so counting, building and lookup must agree on that order.
 */
#include "dsp/CurveTables.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dsp/Drive.h"
#include "dsp/models/Models.h"

namespace
{
constexpr int countTables() noexcept
{
    int count = kNumModelTypes;

    for (const auto& model : kModels)
        count += model.blendCurve != nullptr ? 1 : 0;

    return count;
}

constexpr int kNumTables = countTables();

float gCompLut[kNumTables * CurveTables::kTableSize];
std::once_flag gCompLutOnce;

void buildTable (float* entries, float (*curve) (float) noexcept, float smallSignalSlope)
{
    for (int j = 0; j < CurveTables::kTableSize; ++j)
    {
        const float p = (float) j / 511.0f;
        const float drive = kMaxDriveDb * p;
        const float G = std::pow (10.0f, drive * 0.05f);
        // Half the peak-to-peak swing, so a constant offset in an asymmetric curve cancels out.
        const float amp = std::fabs (curve (G) - curve (-G)) * 0.5f;
        const float lin = smallSignalSlope * G;
        // A geometric blend: at p = 0 purely 1 / lin, at p = 1 purely 1 / amp. The 0.001 floor
        // keeps the division finite.
        entries[j] = std::pow (1.0f / std::max (amp, 0.001f), p) * std::pow (1.0f / lin, 1.0f - p);
    }
}

void buildTables()
{
    for (int t = 0; t < kNumModelTypes; ++t)
    {
        const auto& model = kModels[t];
        buildTable (gCompLut + t * CurveTables::kTableSize, model.curve, model.smallSignalSlope);

        if (model.blendCurve != nullptr)
            buildTable (gCompLut + CurveTables::blendTable (modelTypeAt (t)) * CurveTables::kTableSize,
                        model.blendCurve, model.smallSignalSlope);
    }
}

inline float lookup (const float* table, int i, int i1, float frac) noexcept
{
    return table[i] + frac * (table[i1] - table[i]);
}
} // namespace

namespace CurveTables
{
int numTables() noexcept { return kNumTables; }

int blendTable (ModelType type) noexcept
{
    // Meaningful only for a type with a blend curve; others get an index that isn't theirs.
    int t = kNumModelTypes;

    for (int m = 0; m < indexOf (type); ++m)
        t += kModels[m].blendCurve != nullptr ? 1 : 0;

    return t;
}

void ensureCompLutsBuilt() { std::call_once (gCompLutOnce, buildTables); }

// Once built, the check is one load: safe on the audio thread.
const float* table (int t) noexcept
{
    ensureCompLutsBuilt();
    return gCompLut + t * kTableSize;
}

// Needs d within 0 to 1, as nothing clamps it here: 0.5 gives pos 255.5, halfway between entries
// 255 and 256.
float compensationGain (ModelType type, float d, float h) noexcept
{
    const float pos = d * 511.0f;
    const int i = (int) pos;
    const float frac = pos - (float) i;
    // At d = 1 there is no entry 512, so the last one pairs with itself.
    const int i1 = std::min (i + 1, 511);

    if (modelEntry (type).blendCurve != nullptr)
    {
        // Blended with the same weight as the curves themselves.
        const float wOdd = lookup (table (blendTable (type)), i, i1, frac);
        const float wEven = lookup (table (indexOf (type)), i, i1, frac);
        return wOdd + (wEven - wOdd) * h;
    }

    return lookup (table (indexOf (type)), i, i1, frac);
}
} // namespace CurveTables
