/*
 * Applies a factory preset and single settings to the plug-in by parameter ID and plain value. The
 * preset goes first, so that a single setting can override one of its values. Work stops at the
 * first failure, and values set before it stay set.
 */
#include "PresetSelection.h"

#include "presets/FactoryPresetTable.h"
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

// The name must match exactly, including upper and lower case, and the first matching table entry
// is used.
bool applyFactoryPreset (HostedPlugin& plugin, const juce::String& name, juce::String& error)
{
    for (const auto& preset : kFactoryPresetTable)
    {
        if (name != preset.name)
            continue;

        // The type is converted to float because all six values go through the same plain-value
        // call.
        const std::pair<const char*, float> values[] = {
            { ParameterIds::type, (float) preset.type }, { ParameterIds::drive, preset.drive },
            { ParameterIds::tone, preset.tone },         { ParameterIds::output, preset.output },
            { ParameterIds::mix, preset.mix },           { ParameterIds::tubeHarm, preset.tubeHarm },
        };

        for (const auto& [id, value] : values)
        {
            if (! plugin.setPlainValue (juce::String (id), value, error))
            {
                // The reason already in error is kept, with the preset's name put in front.
                error = "preset \"" + name + "\": " + error;
                return false;
            }
        }

        return true;
    }

    error = "unknown preset \"" + name + "\" (see --list-presets)";
    return false;
}

bool applyRenderSettings (HostedPlugin& plugin, const RenderOptions& options, juce::String& error)
{
    // An empty name means that no preset was asked for.
    if (options.preset.isNotEmpty() && ! applyFactoryPreset (plugin, options.preset, error))
        return false;

    // When an ID is repeated, its last value stands.
    for (const auto& [id, value] : options.sets)
    {
        const auto* parameter = plugin.findParameter (id);

        if (parameter == nullptr)
        {
            juce::StringArray known;

            for (const auto& p : plugin.getParameters())
                known.add (p.id);

            error = "unknown parameter ID \"" + id + "\" (known: " + known.joinIntoString (", ") + ")";
            return false;
        }

        if (! plugin.setPlainValue (*parameter, value, error))
            return false;
    }

    return true;
}

} // namespace emberline
