#pragma once

#include "HostedPlugin.h"
#include "VirtualDisplay.h"

#include <functional>

// What both window tools start from: the built bundle (or the one given by
// --bundle) loaded in stereo and prepared, a private X server for its window,
// and a configuration folder of their own, so the user's presets stay out of
// the picture and out of reach.
namespace WindowTool
{
inline constexpr double kSampleRate = 48000.0;
inline constexpr int kBlockSize = 512;

// The bundle next to the tool in the build, or an empty file outside it.
juce::File builtBundle();

// Writes "<tool>: message" to stderr; returns the tools' failure code.
int fail (const char* tool, const juce::String& message);

// Runs body with the plug-in loaded and the display up, then removes the
// configuration folder; body's result, or a failure when the set-up fails.
int run (const char* tool, const juce::File& bundle, int displayWidth, int displayHeight,
         const std::function<int (emberline::VirtualDisplay&, juce::AudioPluginInstance&)>& body);
} // namespace WindowTool
