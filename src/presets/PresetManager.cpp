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
    // The framework only looks in ~/.config/user-dirs.dirs, so XDG_CONFIG_HOME
    // itself is honoured here. Only an absolute path counts; anything else is
    // ignored. The framework's isAbsolutePath would also take "~/..." and expand
    // it, though nothing expands a tilde inside an environment value.
    auto configHome = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    if (fromEnvironment.startsWithChar ('/'))
        configHome = juce::File (fromEnvironment);

    return configHome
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
