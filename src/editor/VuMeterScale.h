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

// Numbered marks of the upper scale, in VU (every other whole VU gets a small mark),
// and the long marks of the lower scale, in percent of the 0 VU level. Even in dB the
// top of the scale is narrow, so the numbers there are three VU apart.
constexpr float upperMarksVu[] = { -20.0f, -10.0f, -7.0f, -5.0f, -3.0f, 0.0f, 3.0f };
constexpr float lowerMarksPercent[] = { 0.0f, 20.0f, 40.0f, 60.0f, 80.0f, 100.0f };

// Fractional needle position for a level in dBFS, not limited to the dial.
constexpr float framePositionForDb (float db) noexcept { return (db - floorDb) / -floorDb * (float) lastFrame; }

constexpr float framePositionForVu (float vu) noexcept { return framePositionForDb (vu + zeroVuDbfs); }

inline float levelForVu (float vu) noexcept { return std::pow (10.0f, (vu + zeroVuDbfs) / 20.0f); }

inline float levelForPercent (float percent) noexcept
{
    return percent / 100.0f * std::pow (10.0f, zeroVuDbfs / 20.0f);
}

// Where a level rests on the dial: below the floor (and silence) the needle stays at 0.
inline float framePositionForLevel (float level) noexcept
{
    if (! (level > 0.0f))
        return 0.0f;

    return juce::jlimit (0.0f, (float) lastFrame, framePositionForDb (20.0f * std::log10 (level)));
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
} // namespace VuMeterScale
