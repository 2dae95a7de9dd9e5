// Hosted as LV2, the processor's programs are the factory presets, which LV2
// hosts list as the plug-in's presets; every other host sees one program.

#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

using namespace emberline::test;

namespace
{
// JUCE hands the wrapper type to a processor while it is being constructed, so it has to be set
// before make_unique. It is set back to undefined afterwards, or processors built later by other
// tests would take on this wrapper too.
std::unique_ptr<SaturatorProcessor> makeProcessorHostedAs (juce::AudioProcessor::WrapperType wrapper)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<SaturatorProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
} // namespace

TEST (Lv2Programs, AreTheFactoryPresetsInTheirOrder)
{
    const auto p = makeProcessorHostedAs (juce::AudioProcessor::wrapperType_LV2);
    const auto& factory = PresetManager::factory();

    // Fatal on a mismatch, because the loop uses the program count to index the factory list.
    ASSERT_EQ (p->getNumPrograms(), (int) factory.size());

    for (int i = 0; i < p->getNumPrograms(); ++i)
        EXPECT_EQ (p->getProgramName (i), juce::String::fromUTF8 (factory[(size_t) i].name)) << i;

    // One below the first program and one past the last both give an empty name.
    EXPECT_EQ (p->getProgramName (-1), "");
    EXPECT_EQ (p->getProgramName (p->getNumPrograms()), "");
}

TEST (Lv2Programs, ChoosingOneAppliesThePreset)
{
    const auto p = makeProcessorHostedAs (juce::AudioProcessor::wrapperType_LV2);
    const auto& factory = PresetManager::factory();
    const int last = (int) factory.size() - 1;

    // Starts away from the initial program, so the first step is a real change, and ends on 0,
    // which is the current program that the checks after the loop expect.
    for (const int index : { 7, last, 0 })
    {
        const auto& preset = factory[(size_t) index];
        p->setCurrentProgram (index);

        EXPECT_EQ (p->getCurrentProgram(), index);
        EXPECT_EQ (p->presetManager.currentPresetName(), juce::String::fromUTF8 (preset.name));
        EXPECT_FLOAT_EQ (raw (*p, "type"), (float) preset.type);
        EXPECT_FLOAT_EQ (raw (*p, "drive"), preset.drive);
        EXPECT_FLOAT_EQ (raw (*p, "tone"), preset.tone);
        EXPECT_FLOAT_EQ (raw (*p, "output"), preset.output);
        EXPECT_FLOAT_EQ (raw (*p, "mix"), preset.mix);
        EXPECT_FLOAT_EQ (raw (*p, "tubeHarm"), preset.tubeHarm);
    }

    // Numbers outside the list change nothing.
    setPlain (*p, "drive", 12.3f);

    // Applying any preset would overwrite the drive value set above, and a stored index would show
    // in getCurrentProgram.
    for (const int index : { -1, last + 1 })
        p->setCurrentProgram (index);

    EXPECT_EQ (p->getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ (raw (*p, "drive"), 12.3f);
}

TEST (Lv2Programs, OtherHostsKeepTheOneProgram)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        const auto p = makeProcessorHostedAs (wrapper);
        EXPECT_EQ (p->getNumPrograms(), 1);
        EXPECT_EQ (p->getProgramName (0), "Default");
        // With the presets as programs this would select the sixth one; here the name must remain
        // that of the first preset, which the constructor applied.
        p->setCurrentProgram (5);
        EXPECT_EQ (p->presetManager.currentPresetName(), juce::String::fromUTF8 (PresetManager::factory()[0].name));
    }
}
