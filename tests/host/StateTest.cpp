// Saving and restoring an instance through the host, as a DAW does with a project.

#include "HostTestSupport.h"
#include "support/StateBlob.h"

namespace emberline::hosttest
{
namespace
{

struct PlainValue
{
    const char* id;
    float value;
};

// Every parameter away from its value after construction.
const PlainValue changedValues[] = {
    { "bypass", 1.0f }, { "type", 2.0f }, { "drive", 12.3f },       { "tone", -0.4f },
    { "output", 3.5f }, { "mix", 0.25f }, { "oversampling", 2.0f }, { "tubeHarm", 0.7f },
};

void setAll (HostedPlugin& plugin, const PlainValue (&values)[8])
{
    for (const auto& v : values)
    {
        juce::String error;
        ASSERT_TRUE (plugin.setPlainValue (v.id, v.value, error)) << error;
    }
}

void expectAll (HostedPlugin& plugin, const PlainValue (&values)[8])
{
    for (const auto& v : values)
    {
        SCOPED_TRACE (v.id);
        auto* p = plugin.findParameter (v.id);
        ASSERT_NE (p, nullptr);
        EXPECT_NEAR (plugin.getPlainValue (*p), v.value, 1.0e-4f);
    }
}

const PlainValue initialValues[] = {
    { "bypass", 0.0f }, { "type", 0.0f }, { "drive", 0.0f },        { "tone", 0.0f },
    { "output", 0.0f }, { "mix", 1.0f },  { "oversampling", 1.0f }, { "tubeHarm", 0.0f },
};

// The plug-in's own "PARAM" children hold these values.
template <typename Values>
void expectParams (const juce::XmlElement& state, const Values& values, double tolerance)
{
    for (const auto& v : values)
    {
        SCOPED_TRACE (v.id);
        auto* param = state.getChildByAttribute ("id", v.id);
        ASSERT_NE (param, nullptr);
        EXPECT_NEAR (param->getDoubleAttribute ("value"), v.value, tolerance);
    }
}

TEST (HostedState, FreshInstanceSavesInitCleanInPluginForm)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    auto state = pluginStateXml (plugin->getInstance());
    ASSERT_NE (state, nullptr);
    EXPECT_TRUE (state->hasTagName ("PARAMS"));
    EXPECT_EQ (state->getStringAttribute ("presetName"), "Init (Clean)");

    expectParams (*state, initialValues, 1.0e-6);
}

TEST (HostedState, RoundTripRestoresAllEightValuesInAnotherInstance)
{
    auto source = loadBuiltPlugin();
    ASSERT_NE (source, nullptr);
    setAll (*source, changedValues);

    juce::MemoryBlock saved;
    source->getInstance().getStateInformation (saved);

    auto target = loadBuiltPlugin();
    ASSERT_NE (target, nullptr);
    target->getInstance().setStateInformation (saved.getData(), (int) saved.getSize());
    expectAll (*target, changedValues);

    // The plug-in itself holds them, not only the host's view of it.
    auto state = pluginStateXml (target->getInstance());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("presetName"), "Init (Clean)");

    expectParams (*state, changedValues, 1.0e-4);
}

TEST (HostedState, RestoreIntoAPreparedInstanceSwitchesOversampling)
{
    auto source = loadBuiltPlugin();
    ASSERT_NE (source, nullptr);
    setAll (*source, changedValues);
    juce::MemoryBlock saved;
    source->getInstance().getStateInformation (saved);

    auto target = loadBuiltPlugin();
    ASSERT_NE (target, nullptr);
    auto& instance = target->getInstance();
    ASSERT_EQ (target->prepare (sampleRate, blockSize), 6);

    instance.setStateInformation (saved.getData(), (int) saved.getSize());
    processSilence (instance, 2, (int) (0.05 * sampleRate));

    // 8x: the 8x oversampler's latency.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return instance.getLatencySamples() == 6; }));
    expectAll (*target, changedValues);
}

juce::MemoryBlock pluginBlob (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

TEST (HostedState, GarbageChangesNothing)
{
    juce::MemoryBlock random (997);
    juce::Random rng (7);

    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) rng.nextInt (256);

    juce::XmlElement otherRoot ("PRESET");
    otherRoot.setAttribute ("presetName", "Intruder");
    otherRoot.createNewChildElement ("PARAM")->setAttribute ("id", "drive");

    juce::MemoryBlock truncated = pluginBlob (otherRoot);
    truncated.setSize (6);

    juce::XmlElement full ("PARAMS");
    full.setAttribute ("presetName", "Intruder");
    auto cut = pluginBlob (full);
    cut.setSize (8 + 20);

    const struct
    {
        const char* description;
        juce::MemoryBlock hostState;
    } cases[] = {
        { "empty host state", {} },
        { "random host state", random },
        { "empty component state", hostStateWithComponentData ({}) },
        { "random component state", hostStateWithComponentData (random) },
        { "truncated plug-in state", hostStateWithComponentData (truncated) },
        { "plug-in state with another root", hostStateWithComponentData (pluginBlob (otherRoot)) },
        { "instruction then text, which hung the host",
          hostStateWithComponentData (test::framedStateText ("<PARAMS><?x?>y")) },
        { "self-referencing entity, which overflowed the stack",
          hostStateWithComponentData (
              test::framedStateText ("<!DOCTYPE PARAMS [<!ENTITY a \"x&a;\">]><PARAMS presetName=\"&a;\"/>")) },
        { "plug-in state cut inside the root's start tag", hostStateWithComponentData (cut) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        auto plugin = loadBuiltPlugin();
        ASSERT_NE (plugin, nullptr);
        setAll (*plugin, changedValues);

        plugin->getInstance().setStateInformation (c.hostState.getData(), (int) c.hostState.getSize());
        expectAll (*plugin, changedValues);

        auto state = pluginStateXml (plugin->getInstance());
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("presetName"), "Init (Clean)");
        EXPECT_NEAR (state->getChildByAttribute ("id", "drive")->getDoubleAttribute ("value"), 12.3, 1.0e-4);
    }
}

} // namespace
} // namespace emberline::hosttest
