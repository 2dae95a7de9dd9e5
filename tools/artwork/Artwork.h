#pragma once

#include <juce_graphics/juce_graphics.h>

// One function per embedded image; each returns the finished picture.
namespace art
{
juce::Image drawPanel();     // 1344 x 768, RGB
juce::Image drawKnobStrip(); // 150 x 19200, 128 frames
juce::Image drawVuStrip();   // 220 x 28160, 128 frames
juce::Image drawWordmark();  // 700 x 108
juce::Image drawEmblem();    // 320 x 251

juce::Image drawContactSheet (const juce::Image& panel, const juce::Image& knobs, const juce::Image& vu,
                              const juce::Image& wordmark, const juce::Image& emblem);
} // namespace art
