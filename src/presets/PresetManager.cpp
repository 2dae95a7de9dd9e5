#include "presets/PresetManager.h"

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& tree)
    : apvts (tree),
      presetDirectory (defaultPresetDirectory())
{
    // Failure is tolerated: saving then fails quietly and the instance still works.
    presetDirectory.createDirectory();
}

juce::File PresetManager::defaultPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Halvex")
        .getChildFile ("Emberline")
        .getChildFile ("Presets");
}

void PresetManager::setParameterValue (const juce::String& parameterId, float plainValue)
{
    if (auto* parameter = apvts.getParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }
}
