#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

#include "presets/FactoryPresetTable.h"

// Applies factory and user presets to the parameter tree, exactly as a user
// would: one change gesture per parameter, so the host records every change.
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& tree);

    static const std::vector<FactoryPreset>& factory();

    // Out-of-range indices change nothing, "presetName" included.
    void applyFactory (int index);

    // Plain value in the parameter's own units; unknown ids are ignored.
    void setParameterValue (const juce::String& parameterId, float plainValue);

    juce::AudioProcessorValueTreeState& apvts;
    juce::File presetDirectory;

    static juce::File defaultPresetDirectory();

private:
    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
