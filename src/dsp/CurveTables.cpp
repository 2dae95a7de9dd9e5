#include "dsp/CurveTables.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "dsp/Drive.h"
#include "dsp/models/Tape/Tape.h"
#include "dsp/models/Transformer/Transformer.h"
#include "dsp/models/Transistor/Transistor.h"
#include "dsp/models/Tube/Tube.h"

namespace
{
float gCompLut[CurveTables::kNumTables * CurveTables::kTableSize];
std::once_flag gCompLutOnce;

float curve (int t, float a) noexcept
{
    switch (t)
    {
        case 0: return TubeModel::evenCurve (a);
        case 1: return TapeModel::curve (a);
        case 2: return TransformerModel::curve (a);
        case 3: return TransistorModel::curveAt (a + TransistorModel::kBias);
        default: return std::tanh (a);
    }
}

float smallSignalGain (int t, float G) noexcept
{
    switch (t)
    {
        case 2: return TransformerModel::kSmallSignalSlope * G;
        case 3: return TransistorModel::kLinear * G;
        default: return G;
    }
}

void buildTables()
{
    for (int t = 0; t < CurveTables::kNumTables; ++t)
    {
        for (int j = 0; j < CurveTables::kTableSize; ++j)
        {
            const float p = (float) j / 511.0f;
            const float drive = kMaxDriveDb * p;
            const float G = std::pow (10.0f, drive * 0.05f);
            const float amp = std::fabs (curve (t, G) - curve (t, -G)) * 0.5f;
            const float lin = smallSignalGain (t, G);
            gCompLut[t * CurveTables::kTableSize + j] = std::pow (1.0f / std::max (amp, 0.001f), p)
                                                        * std::pow (1.0f / lin, 1.0f - p);
        }
    }
}

inline float lookup (const float* table, int i, int i1, float frac) noexcept
{
    return table[i] + frac * (table[i1] - table[i]);
}
} // namespace

namespace CurveTables
{
void ensureCompLutsBuilt() { std::call_once (gCompLutOnce, buildTables); }

const float* table (int t) noexcept { return gCompLut + t * kTableSize; }

float compensationGain (ModelType type, float d, float h) noexcept
{
    const float pos = d * 511.0f;
    const int i = (int) pos;
    const float frac = pos - (float) i;
    const int i1 = std::min (i + 1, 511);

    if (type == ModelType::Tube)
    {
        const float wOdd = lookup (table (kTubeOddTable), i, i1, frac);
        const float wEven = lookup (table (0), i, i1, frac);
        return wOdd + (wEven - wOdd) * h;
    }

    return lookup (table (indexOf (type)), i, i1, frac);
}
} // namespace CurveTables
