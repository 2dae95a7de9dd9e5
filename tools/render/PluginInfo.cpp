/*
 * Builds the text report on a loaded plug-in. Latency is measured rather than looked up: each
 * oversampling choice is set and the plug-in prepared with it, so the call disturbs the prepared
 * state, and the plug-in has to be prepared again before it processes audio.
 */
#include "PluginInfo.h"

#include "ParameterIds.h"

namespace emberline
{

juce::String describePlugin (HostedPlugin& plugin, const juce::File& bundle, double sampleRate, int blockSize)
{
    const auto& description = plugin.getDescription();
    juce::String text;

    text << description.name << " by " << description.manufacturerName << ", version " << description.version << "\n"
         << "bundle: " << bundle.getFullPathName() << "\n"
         << "parameters:\n";

    int index = 0;

    for (const auto& p : plugin.getParameters())
    {
        text << "  " << ++index << ". " << p.name << " (\"" << p.id << "\")"
             << "  range: " << plugin.getRangeText (p) << "  default: " << plugin.getDefaultText (p)
             << "  value: " << plugin.getValueText (p) << "\n";
    }

    text << "latency at " << juce::String (sampleRate, 0) << " Hz:";

    if (auto* oversampling = plugin.findParameter (ParameterIds::oversampling))
    {
        // Read before the loop overwrites it, and put back once the last choice has been measured.
        const auto original = plugin.getPlainValue (*oversampling);

        for (int choice = 0; choice < oversampling->numItems; ++choice)
        {
            juce::String error;
            plugin.setPlainValue (*oversampling, (float) choice, error);
            const auto latency = plugin.prepare (sampleRate, blockSize);
            // getText() expects a value from 0 to 1, so the index is divided by the last index:
            // choice 2 of 4 choices becomes 2/3.
            text << (choice > 0 ? "," : "") << " "
                 << oversampling->parameter->getText ((float) choice / (float) (oversampling->numItems - 1), 64) << " "
                 << latency << " samples";
        }

        juce::String error;
        plugin.setPlainValue (*oversampling, original, error);
        plugin.getInstance().releaseResources();
    }
    else
    {
        text << " " << plugin.prepare (sampleRate, blockSize) << " samples";
    }

    return text + "\n";
}

} // namespace emberline
