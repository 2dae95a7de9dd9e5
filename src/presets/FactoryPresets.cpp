/*
 * Turns a factory table row into parameter changes, each sent through setParameterValue() as its
 * own gesture, and then records the preset's name.
 */
#include "presets/PresetManager.h"

#include "ParameterIds.h"

const std::vector<FactoryPreset>& PresetManager::factory()
{
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const std::vector<FactoryPreset> presets (std::begin (emberline::kFactoryPresetTable),
                                                     std::end (emberline::kFactoryPresetTable));
    return presets;
}

void PresetManager::applyFactory (int index)
{
    const auto& presets = factory();

    // The size is cast to int so that a negative index is compared as signed.
    if (index < 0 || index >= (int) presets.size())
        return;

    const auto& preset = presets[(size_t) index];
    setParameterValue (ParameterIds::type, (float) preset.type);
    setParameterValue (ParameterIds::drive, preset.drive);
    setParameterValue (ParameterIds::tone, preset.tone);
    setParameterValue (ParameterIds::output, preset.output);
    setParameterValue (ParameterIds::mix, preset.mix);
    setParameterValue (ParameterIds::tubeHarm, preset.tubeHarm);

    setPresetName (juce::String::fromUTF8 (preset.name));
}
