#pragma once

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

#include "PluginProcessor.h"
#include "state/SafeXmlReader.h"

// What every fuzz target shares: a live framework with its preset folder in a scratch
// directory, one processor that lives for the whole run, and the checks that must
// hold whatever bytes it was given.
namespace emberline::fuzz
{
[[noreturn]] inline void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "emberline fuzz check failed: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

inline SaturatorProcessor& processor()
{
    // Never destroyed: the run ends with exit(), and the instance must outlive every input.
    static SaturatorProcessor* instance = [] {
        const auto configHome = juce::File::createTempFile ("emberline-fuzz-config");
        configHome.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);

        static juce::File folderToRemove;
        folderToRemove = configHome;
        std::atexit ([] { folderToRemove.deleteRecursively(); });

        static juce::ScopedJuceInitialiser_GUI* framework = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (framework);
        return new SaturatorProcessor();
    }();

    return *instance;
}

inline juce::MemoryBlock savedState (SaturatorProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Every parameter inside its range and the tree still the processor's own.
inline void checkParametersAndName (SaturatorProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            fail ("parameter without a range");

        const auto normalised = ranged->getValue();
        const auto plain = p.apvts.getRawParameterValue (ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();

        // Written so that NaN fails too.
        if (! (normalised >= 0.0f && normalised <= 1.0f) || ! (plain >= range.start && plain <= range.end))
            fail ("parameter out of range:", ranged->paramID + " = " + juce::String (plain));
    }

    const auto& state = p.apvts.state;

    if (state.getType().toString() != "PARAMS")
        fail ("tree type changed:", state.getType().toString());

    // The name is a string that the saved state carries as it is, or absent from both.
    const auto blob = savedState (p);
    const auto saved = SafeXmlReader::parseBinary (blob.getData(), (int) blob.getSize());

    if (saved == nullptr || saved->getTagName() != "PARAMS")
        fail ("the saved state does not read back");

    const auto& presets = p.presetManager;

    if (saved->hasAttribute ("presetName") != presets.hasPresetName()
        || (presets.hasPresetName() && saved->getStringAttribute ("presetName") != presets.currentPresetName()))
        fail ("presetName differs in the saved state:", presets.currentPresetName());
}
} // namespace emberline::fuzz
