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

    return configHome.getChildFile ("Halvex").getChildFile ("Emberline").getChildFile ("Presets");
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

namespace
{
const juce::Identifier presetNameProperty ("presetName");
}

juce::String PresetManager::currentPresetName() const { return presetName.get().value_or ("Init"); }

bool PresetManager::hasPresetName() const { return presetName.get().has_value(); }

void PresetManager::setPresetName (const juce::String& name) { presetName.set (name); }

void PresetManager::writePresetName (juce::ValueTree& state) const
{
    if (const auto name = presetName.get())
        state.setProperty (presetNameProperty, *name, nullptr);
    else
        state.removeProperty (presetNameProperty, nullptr);
}

void PresetManager::takePresetName (juce::ValueTree& state)
{
    if (state.hasProperty (presetNameProperty))
        presetName.set (state[presetNameProperty].toString());
    else
        presetName.set (std::nullopt);

    state.removeProperty (presetNameProperty, nullptr);
    ++restoredNames;
}
