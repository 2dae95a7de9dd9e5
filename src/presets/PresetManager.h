#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

#include "presets/FactoryPresetTable.h"
#include "presets/PresetName.h"

// A user preset file as listed: the name shown in the preset box and the file itself.
struct UserPreset
{
    juce::String name; // file name without ".hxsat"
    juce::File file;
};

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

    // User preset files in presetDirectory, natural order, letter case ignored.
    std::vector<UserPreset> listUserPresets() const;

    // The listed file shown under this exact name, or an empty juce::File.
    juce::File findUserPresetFile (const juce::String& name) const;

    // Applies a listed file; a missing, oversized or broken file changes nothing.
    bool loadUserPreset (const juce::File& file);

    // Writes the current parameters under a name made from the typed text.
    bool saveUserPreset (const juce::String& typedName);

    // Removes the file of the current preset, which then becomes "Custom".
    bool deleteCurrentUserPreset();

    // "presetName", or "Init" when there is none. Safe on any thread.
    juce::String currentPresetName() const;
    bool hasPresetName() const;
    void setPresetName (const juce::String& name);

    // The name a saved state carries, none when there is none; taken back from a
    // restored state. Safe on any thread.
    std::optional<juce::String> presetNameToSave() const { return presetName.get(); }
    void restorePresetName (std::optional<juce::String> name);

    // Counts the names taken from restored states, so an open window can follow a
    // restore made on any thread. Safe on any thread.
    unsigned int restoredNameCount() const noexcept { return restoredNames.load(); }

    // Files larger than this are never read.
    static constexpr juce::int64 maxUserPresetBytes = 1 << 20;

    juce::AudioProcessorValueTreeState& apvts;
    juce::File presetDirectory;

    static juce::File defaultPresetDirectory();

private:
    PresetName presetName;
    std::atomic<unsigned int> restoredNames { 0 };

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
