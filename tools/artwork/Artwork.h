#pragma once

#include <juce_graphics/juce_graphics.h>

// One function per embedded image; each returns the finished picture, at its own size
// (scale 1) or drawn at twice it (scale 2) for screens with two pixels per point.
namespace emberline::art
{
juce::Image drawPanel (int scale = 1);     // 1344 x 768, RGB
juce::Image drawKnobStrip (int scale = 1); // 150 x 19200, 128 frames
juce::Image drawVuStrip (int scale = 1);   // 220 x 28160, 128 frames
juce::Image drawWordmark (int scale = 1);  // 700 x 108
juce::Image drawEmblem (int scale = 1);    // 320 x 251

juce::Image drawContactSheet (const juce::Image& panel, const juce::Image& knobs, const juce::Image& vu,
                              const juce::Image& wordmark, const juce::Image& emblem);
} // namespace emberline::art
