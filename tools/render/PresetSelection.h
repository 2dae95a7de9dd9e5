#pragma once

#include "HostedPlugin.h"
#include "RenderOptions.h"

namespace emberline
{

// The factory preset names, in the plug-in's order.
juce::StringArray factoryPresetNames();

// Sets the six parameters a factory preset holds through the host, as the plug-in's
// own preset bar would; "bypass" and "oversampling" keep their values.
bool applyFactoryPreset (HostedPlugin& plugin, const juce::String& name, juce::String& error);

// The --preset, then every --set in order; false with a one-line reason at the first
// that cannot be applied.
bool applyRenderSettings (HostedPlugin& plugin, const RenderOptions& options, juce::String& error);

} // namespace emberline
