#include "presets/PresetManager.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& tree)
    : apvts (tree),
      presetDirectory (defaultPresetDirectory())
{
    // Failure is tolerated: saving then fails quietly and the instance still works.
    presetDirectory.createDirectory();
}

namespace
{
// The framework takes HOME as it stands: empty, it puts the folder at "/.config"; relative,
// under whatever folder the host was started in, so the presets seem to vanish later.
bool homeIsAbsolute() { return juce::SystemStats::getEnvironmentVariable ("HOME", {}).startsWithChar ('/'); }

juce::File homeFromPasswordDatabase()
{
    std::vector<char> buffer (16384);
    passwd entry {}, *found = nullptr;

    if (getpwuid_r (getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
        && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return juce::File (juce::String::fromUTF8 (found->pw_dir));

    return {};
}

juce::File userConfigFolder()
{
    if (! homeIsAbsolute())
        if (const auto home = homeFromPasswordDatabase(); home != juce::File())
            return home.getChildFile (".config");

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
} // namespace

juce::File PresetManager::defaultPresetDirectory()
{
    // The framework only looks in ~/.config/user-dirs.dirs, so XDG_CONFIG_HOME
    // itself is honoured here. Only an absolute path counts; anything else is
    // ignored. The framework's isAbsolutePath would also take "~/..." and expand
    // it, though nothing expands a tilde inside an environment value.
    auto configHome = userConfigFolder();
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

juce::String PresetManager::currentPresetName() const { return presetName.get().value_or ("Init"); }

bool PresetManager::hasPresetName() const { return presetName.get().has_value(); }

void PresetManager::setPresetName (const juce::String& name) { presetName.set (name); }

void PresetManager::restorePresetName (std::optional<juce::String> name)
{
    presetName.set (std::move (name));
    ++restoredNames;
}
