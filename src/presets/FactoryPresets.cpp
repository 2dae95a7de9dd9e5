#include "presets/PresetManager.h"

const std::vector<FactoryPreset>& PresetManager::factory()
{
    static const std::vector<FactoryPreset> presets (std::begin (emberline::kFactoryPresetTable),
                                                     std::end (emberline::kFactoryPresetTable));
    return presets;
}

void PresetManager::applyFactory (int index)
{
    const auto& presets = factory();

    if (index < 0 || index >= (int) presets.size())
        return;

    const auto& preset = presets[(size_t) index];
    setParameterValue ("type", (float) preset.type);
    setParameterValue ("drive", preset.drive);
    setParameterValue ("tone", preset.tone);
    setParameterValue ("output", preset.output);
    setParameterValue ("mix", preset.mix);
    setParameterValue ("tubeHarm", preset.tubeHarm);

    setPresetName (juce::String::fromUTF8 (preset.name));
}
