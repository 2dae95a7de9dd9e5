#include "PresetSelection.h"

#include "FactoryPresetTable.h"

namespace emberline
{

juce::StringArray factoryPresetNames()
{
    juce::StringArray names;

    for (const auto& preset : kFactoryPresetTable)
        names.add (preset.name);

    return names;
}

bool applyFactoryPreset (HostedPlugin& plugin, const juce::String& name, juce::String& error)
{
    for (const auto& preset : kFactoryPresetTable)
    {
        if (name != preset.name)
            continue;

        const std::pair<const char*, float> values[] = {
            { "type", (float) preset.type },
            { "drive", preset.drive },
            { "tone", preset.tone },
            { "output", preset.output },
            { "mix", preset.mix },
            { "tubeHarm", preset.tubeHarm },
        };

        for (const auto& [id, value] : values)
        {
            if (! plugin.setPlainValue (juce::String (id), value, error))
            {
                error = "preset \"" + name + "\": " + error;
                return false;
            }
        }

        return true;
    }

    error = "unknown preset \"" + name + "\" (see --list-presets)";
    return false;
}

} // namespace emberline
