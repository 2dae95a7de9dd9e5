/*
 * Gives preset tests a fixture that owns a processor and the temporary folder its presets live in.
 * SetUp confirms the folder's location before each test body runs. Tests then change parameters or
 * write raw files through the helpers, and read the state back as standard containers that
 * expectValues can compare.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "support/TempPresetFolder.h"

// A processor whose preset folder is a fresh temporary directory.
class UserPresetTest : public ::testing::Test
{
public:
    using Values = std::map<std::string, float>;
    using Names = std::vector<std::string>;

protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test goes on to write presets outside
        // the temporary root.
        ASSERT_TRUE (folder().isAChildOf (temp.root)) << folder().getFullPathName();
        ASSERT_TRUE (folder().isDirectory());
    }

    juce::File folder() const { return presets.presetDirectory; }

    float plain (const std::string& id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    Values allValues() const
    {
        Values values;

        for (const auto* id : parameterIds)
            values[id] = plain (id);

        return values;
    }

    void setAll (const Values& values)
    {
        for (const auto& [id, value] : values)
            presets.setParameterValue (id, value);
    }

    // The current preset name; void when there is none.
    juce::var presetName() const
    {
        return presets.hasPresetName() ? juce::var (presets.currentPresetName()) : juce::var();
    }

    juce::File writeFile (const juce::String& fileName, const juce::String& text) const
    {
        auto file = folder().getChildFile (fileName);
        // Written as UTF-8 without a byte order mark, with LF endings on every platform. The check
        // is non-fatal because ASSERT needs a function returning void.
        EXPECT_TRUE (file.replaceWithText (text, false, false, "\n"));
        return file;
    }

    Names listedNames() const
    {
        Names names;

        for (const auto& preset : presets.listUserPresets())
            names.push_back (preset.name.toStdString());

        return names;
    }

    // Every parameter at a value that no factory preset or default uses.
    static Values distinctValues()
    {
        using namespace ParameterIds;
        return { { bypass, 0.0f },  { type, 1.0f }, { drive, 5.5f },        { tone, 0.2f },
                 { output, -3.0f }, { mix, 0.5f },  { oversampling, 0.0f }, { tubeHarm, 0.4f } };
    }

    static constexpr const auto& parameterIds = ParameterIds::all;

    // Declared before the processor, so it is constructed first and destroyed last.
    TempPresetFolder temp;
    SaturatorProcessor processor;
    PresetManager& presets = processor.presetManager;
};

// Checks only the ids in expected; extra ones in actual are ignored, and a missing one makes at()
// throw.
inline void expectValues (const std::map<std::string, float>& actual, const std::map<std::string, float>& expected)
{
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (actual.at (id), value, 1.0e-5f) << id;
}
