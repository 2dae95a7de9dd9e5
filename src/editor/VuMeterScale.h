#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The meter's scale, shared by VUMeter (which frame to show) and the artwork tool
// (where the dial's marks are printed), so a needle always points at its reading.
// Frames are even in dB: -23 dBFS and below rest on frame 0, full scale is frame 127.
namespace VuMeterScale
{
constexpr float floorDb = -23.0f;
constexpr int lastFrame = 127;

// The dial reads 0 VU at 3 dB below full scale: the leftmost mark, 20, is the floor
// and +3 VU is full scale.
constexpr float zeroVuDbfs = -3.0f;

// Fractional needle position for a level in dBFS, not limited to the dial.
constexpr float framePositionForDb (float db) noexcept
{
    return (db - floorDb) / -floorDb * (float) lastFrame;
}

constexpr float framePositionForVu (float vu) noexcept
{
    return framePositionForDb (vu + zeroVuDbfs);
}

// Frame shown for a smoothed linear level.
inline int frameForLevel (float level) noexcept
{
    if (! (level > 0.0f))
        return 0;

    const auto db = 20.0f * std::log10 (level);
    const auto n = (db - floorDb) / -floorDb;

    if (n < 0.0f)
        return 0;

    return juce::jlimit (0, lastFrame, juce::roundToInt (juce::jmin (n, 1.0f) * (float) lastFrame));
}
}
