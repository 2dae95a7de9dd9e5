#include "PresetSelection.h"

#include "FactoryPresetTable.h"
#include "ParameterIds.h"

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
            { ParameterIds::type, (float) preset.type }, { ParameterIds::drive, preset.drive },
            { ParameterIds::tone, preset.tone },         { ParameterIds::output, preset.output },
            { ParameterIds::mix, preset.mix },           { ParameterIds::tubeHarm, preset.tubeHarm },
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
