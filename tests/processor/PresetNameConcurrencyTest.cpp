// The preset name while a host saves the state on a thread of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "PluginProcessor.h"

namespace
{
std::set<juce::String> factoryNames()
{
    std::set<juce::String> names;

    for (const auto& preset : PresetManager::factory())
        names.insert (juce::String::fromUTF8 (preset.name));

    return names;
}
} // namespace

// Presets are applied on the message thread while another thread saves the state
// and reads the name: every save carries one whole factory name, and no access races.
TEST (ConcurrencyPresetName, SavingWhilePresetsAreApplied)
{
    SaturatorProcessor p;
    const auto names = factoryNames();
    std::atomic<bool> applying { true };
    std::atomic<int> saves { 0 }, badSaves { 0 }, badReads { 0 };

    std::thread host ([&] {
        while (applying.load())
        {
            juce::MemoryBlock blob;
            p.getStateInformation (blob);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());

            if (xml == nullptr || names.count (xml->getStringAttribute ("presetName")) == 0)
                ++badSaves;

            if (names.count (p.presetManager.currentPresetName()) == 0)
                ++badReads;

            ++saves;
        }
    });

    const int numPresets = (int) PresetManager::factory().size();

    for (int round = 0; round < 20 || saves.load() < 200; ++round)
        p.presetManager.applyFactory (round % numPresets);

    applying = false;
    host.join();

    EXPECT_EQ (badSaves.load(), 0);
    EXPECT_EQ (badReads.load(), 0);
    EXPECT_GE (saves.load(), 200);
}

// A host restores a saved state on its own thread while the message thread reads
// the name: every read is a whole name.
TEST (ConcurrencyPresetName, RestoringWhileTheNameIsRead)
{
    SaturatorProcessor source, target;
    source.presetManager.applyFactory (5);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    const auto names = factoryNames();
    std::atomic<bool> reading { true };
    std::atomic<int> restores { 0 };

    std::thread host ([&] {
        while (reading.load())
        {
            target.setStateInformation (blob.getData(), (int) blob.getSize());
            ++restores;
        }
    });

    int badReads = 0;

    for (int round = 0; round < 20 || restores.load() < 200; ++round)
        if (names.count (target.presetManager.currentPresetName()) == 0)
            ++badReads;

    reading = false;
    host.join();

    EXPECT_EQ (badReads, 0);
    EXPECT_EQ (target.presetManager.currentPresetName(), juce::String::fromUTF8 (PresetManager::factory()[5].name));
}
