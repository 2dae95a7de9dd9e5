// Values that are not numbers, from a damaged project or a careless host, through
// real VST 3 hosting: the instance keeps finite, in-range values and a finite output.

#include "HostTestSupport.h"

#include <cmath>
#include <limits>
#include <map>

namespace emberline::hosttest
{
namespace
{

const std::map<juce::String, float> defaults = {
    { "bypass", 0.0f }, { "type", 0.0f }, { "drive", 8.0f },        { "tone", 0.0f },
    { "output", 0.0f }, { "mix", 1.0f },  { "oversampling", 1.0f }, { "tubeHarm", 1.0f },
};

const std::map<juce::String, std::pair<float, float>> ranges = {
    { "bypass", { 0.0f, 1.0f } },       { "type", { 0.0f, 3.0f } },      { "drive", { 0.0f, 30.0f } },
    { "tone", { -1.0f, 1.0f } },        { "output", { -12.0f, 12.0f } }, { "mix", { 0.0f, 1.0f } },
    { "oversampling", { 0.0f, 2.0f } }, { "tubeHarm", { 0.0f, 1.0f } },
};

// The plug-in's own saved values, all numbers inside their ranges.
void expectSavedValuesFiniteAndInRange (juce::AudioPluginInstance& instance)
{
    auto state = pluginStateXml (instance);
    ASSERT_NE (state, nullptr);

    for (const auto& [id, range] : ranges)
    {
        SCOPED_TRACE (id);
        auto* param = state->getChildByAttribute ("id", id);
        ASSERT_NE (param, nullptr);
        const auto value = param->getDoubleAttribute ("value");
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_GE (value, range.first);
        EXPECT_LE (value, range.second);
    }
}

// What the host itself shows for every parameter.
void expectHostValuesFiniteAndInRange (HostedPlugin& plugin)
{
    for (const auto& [id, range] : ranges)
    {
        SCOPED_TRACE (id);
        auto* p = plugin.findParameter (id);
        ASSERT_NE (p, nullptr);
        const auto value = plugin.getPlainValue (*p);
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_GE (value, range.first);
        EXPECT_LE (value, range.second);
    }
}

// A quarter of a second of a loud sine; true when every output sample is finite.
bool playsFinite (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    bool finite = true;

    for (int done = 0; done < (int) (0.25 * sampleRate); done += blockSize)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, 0.8f * std::sin (0.03f * (float) (done + i)));

        instance.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                finite = finite && std::isfinite (buffer.getSample (c, i));
    }

    return finite;
}

TEST (HostedNonFiniteValues, ProjectValueThatIsNotANumberLoadsTheDefault)
{
    for (const auto& [id, range] : ranges)
    {
        for (const auto* text : { "nan", "inf", "-inf" })
        {
            SCOPED_TRACE (id + "=" + text);
            auto plugin = loadBuiltPlugin();
            ASSERT_NE (plugin, nullptr);
            auto& instance = plugin->getInstance();
            ASSERT_GE (plugin->prepare (sampleRate, blockSize), 0);

            auto state = pluginStateXml (instance);
            ASSERT_NE (state, nullptr);
            state->getChildByAttribute ("id", id)->setAttribute ("value", text);
            juce::MemoryBlock blob;
            juce::AudioProcessor::copyXmlToBinary (*state, blob);
            const auto hostState = hostStateWithComponentData (blob);

            instance.setStateInformation (hostState.getData(), (int) hostState.getSize());

            expectSavedValuesFiniteAndInRange (instance);
            expectHostValuesFiniteAndInRange (*plugin);
            EXPECT_NEAR (plugin->getPlainValue (*plugin->findParameter (id)), defaults.at (id), 1.0e-4f);
            EXPECT_TRUE (playsFinite (instance));
        }
    }
}

TEST (HostedNonFiniteValues, HostValueThatIsNotFiniteLeavesANumber)
{
    for (const auto& [id, range] : ranges)
    {
        for (const auto value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE (id + "=" + juce::String (value));
            auto plugin = loadBuiltPlugin();
            ASSERT_NE (plugin, nullptr);
            auto& instance = plugin->getInstance();
            ASSERT_GE (plugin->prepare (sampleRate, blockSize), 0);

            // Through the host's controller and its next block, as automation arrives.
            plugin->findParameter (id)->parameter->setValueNotifyingHost (value);
            EXPECT_TRUE (playsFinite (instance));

            // The instance keeps numbers (what the host shows is the host's own affair).
            processSilence (instance, 2, blockSize);
            expectSavedValuesFiniteAndInRange (instance);
            EXPECT_TRUE (playsFinite (instance));
        }
    }
}

// Text a host asks the plug-in to convert (getParamValueByString, which the hosting
// parameter's getValueForText calls): what reads as no finite number gives no NaN and
// changes nothing, for every parameter; numbers convert as before.
TEST (HostedNonFiniteValues, HostTextThatIsNotAFiniteNumberChangesNothing)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    const std::map<juce::String, float> current = {
        { "bypass", 1.0f }, { "type", 2.0f }, { "drive", 12.5f },       { "tone", -0.4f },
        { "output", 3.0f }, { "mix", 0.3f },  { "oversampling", 2.0f }, { "tubeHarm", 0.6f },
    };

    juce::String error;

    for (const auto& [id, value] : current)
        ASSERT_TRUE (plugin->setPlainValue (id, value, error)) << error;

    for (const auto& [id, value] : current)
    {
        const auto* p = plugin->findParameter (id);
        ASSERT_NE (p, nullptr);
        const auto before = p->parameter->getValue();

        for (const auto* text : { "nan", "NaN", "-nan", "inf", "-inf", "1e999", "-1e999" })
        {
            SCOPED_TRACE (id + " <- \"" + text + "\"");
            const auto normalised = p->parameter->getValueForText (text);
            EXPECT_TRUE (std::isfinite (normalised)) << normalised;
            EXPECT_GE (normalised, 0.0f);
            EXPECT_LE (normalised, 1.0f);

            if (! p->discrete)
                EXPECT_FLOAT_EQ (normalised, before);
        }
    }

    // Numbers still convert as the framework converts them.
    const auto* drive = plugin->findParameter ("drive");
    EXPECT_NEAR (drive->parameter->getValueForText ("12"), 12.0f / 30.0f, 1.0e-6f);
    EXPECT_NEAR (drive->parameter->getValueForText ("45"), 1.0f, 1.0e-6f);
    EXPECT_NEAR (plugin->findParameter ("tone")->parameter->getValueForText ("-0.5"), 0.25f, 1.0e-6f);
}

} // namespace
} // namespace emberline::hosttest
