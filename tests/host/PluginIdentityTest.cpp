// What a host sees of the built bundle before it plays anything.

#include "HostTestSupport.h"
#include "Parameters.h"

namespace emberline::hosttest
{
namespace
{

TEST (HostedIdentity, NameVendorVersionAndKind)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    const auto& description = plugin->getDescription();
    EXPECT_EQ (description.name, "Emberline");
    EXPECT_EQ (description.manufacturerName, "Halvex");
    // Compared as an exact string, so a version bump has to change this line too.
    EXPECT_EQ (description.version, "1.3.0");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    // The live instance is asked as well, since the description is a separate record of the name.
    EXPECT_EQ (plugin->getInstance().getName(), "Emberline");
    EXPECT_FALSE (plugin->getInstance().acceptsMidi());
    EXPECT_FALSE (plugin->getInstance().producesMidi());
}

TEST (HostedIdentity, NoProgramListBeyondOneNamedProgram)
{
    // Presets are chosen in the editor; a host sees at most the one program, named.
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->getInstance();

    // Zero programs also passes, and the loop below then has nothing to check.
    EXPECT_LE (instance.getNumPrograms(), 1);

    for (int i = 0; i < instance.getNumPrograms(); ++i)
        EXPECT_EQ (instance.getProgramName (i), "Default");
}

//==============================================================================
struct ExpectedParameter
{
    const char* id;
    const char* name;
    const char* label;
    bool discrete;
    // Compared for discrete parameters only, so the continuous rows just hold 0.
    int numItems;
    float minimum, maximum;
    // A juce::String because the row for "type" builds its text at run time with modelListText().
    juce::String rangeText;
    const char* defaultText; // the parameter's own default
    const char* initialText; // after construction: "Init (Clean)" over the defaults
    // The plain number behind initialText, not behind defaultText: "drive" has a default of 8.0 dB
    // but starts at 0.0.
    float initialPlain;
};

// The models as hosts list them: "0 Tube, 1 Tape, ...", from the model table.
juce::String modelListText()
{
    juce::StringArray items;

    for (int i = 0; i < kNumModelTypes; ++i)
        items.add (juce::String (i) + " " + Parameters::kModelChoices[(size_t) i]);

    // The separator has to match the one getRangeText puts between items, because the whole string
    // is compared.
    return items.joinIntoString (", ");
}

// Rows stand in the order the plug-in lists its parameters, because the test pairs them by index.
// The "type" row takes its item count, maximum and range text from the model table, so a new model
// changes those three together.
const ExpectedParameter expectedParameters[] = {
    { "bypass", "Bypass", "", true, 2, 0.0f, 1.0f, "0 Off, 1 On", "Off", "Off", 0.0f },
    { "type", "Type", "", true, kNumModelTypes, 0.0f, (float) (kNumModelTypes - 1), modelListText(), "Tube", "Tube",
      0.0f },
    { "drive", "Drive", "dB", false, 0, 0.0f, 30.0f, "0.0 to 30.0 dB", "8.0 dB", "0.0 dB", 0.0f },
    { "tone", "Tone", "", false, 0, -1.0f, 1.0f, "-1.00 to 1.00", "0.00", "0.00", 0.0f },
    { "output", "Output", "dB", false, 0, -12.0f, 12.0f, "-12.0 to 12.0 dB", "0.0 dB", "0.0 dB", 0.0f },
    { "mix", "Mix", "", false, 0, 0.0f, 1.0f, "0.00 to 1.00", "1.00", "1.00", 1.0f },
    { "oversampling", "Oversampling", "", true, 3, 0.0f, 2.0f, "0 2x, 1 4x, 2 8x", "4x", "4x", 1.0f },
    { "tubeHarm", "Tube Harm", "", false, 0, 0.0f, 1.0f, "0.00 to 1.00", "1.00", "0.00", 0.0f },
};

TEST (HostedParameters, EightInOrderWithNamesRangesAndInitialValues)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    // Has to stop the test on a mismatch: the loop runs over the plug-in's parameters and would
    // index past the table if there were more of them than rows.
    ASSERT_EQ (parameters.size(), std::size (expectedParameters));

    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& p = parameters[i];
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);

        // The id is only taken when it hashes to the VST 3 parameter number.
        EXPECT_EQ (p.id, e.id);
        EXPECT_EQ (p.name, e.name);
        EXPECT_EQ (p.label, e.label);
        EXPECT_EQ (p.discrete, e.discrete);
        EXPECT_TRUE (p.parameter->isAutomatable());

        if (e.discrete)
            EXPECT_EQ (p.numItems, e.numItems);

        EXPECT_FLOAT_EQ (p.minimum, e.minimum);
        EXPECT_FLOAT_EQ (p.maximum, e.maximum);
        EXPECT_EQ (plugin->getRangeText (p), e.rangeText);
        // Checked apart from the current value, since the two differ for "drive" (8.0 dB against
        // 0.0 dB) and "tubeHarm" (1.00 against 0.00).
        EXPECT_EQ (plugin->getDefaultText (p), e.defaultText);
        EXPECT_EQ (plugin->getValueText (p), e.initialText);
        EXPECT_FLOAT_EQ (plugin->getPlainValue (p), e.initialPlain);
    }
}

struct StepCase
{
    const char* id;
    float requested;
    // The plain value read back after the request has been snapped.
    float expected;
};

TEST (HostedParameters, PlainValuesSnapToTheParameterStep)
{
    // "drive" and "output" round to tenths, while "tone", "mix" and "tubeHarm" round to
    // hundredths, so 12.34 becomes 12.3 and 0.456 becomes 0.46. Range ends such as 30.0 and -12.0,
    // and whole choice indices, must come back unchanged.
    const StepCase cases[] = {
        { "drive", 12.34f, 12.3f },    { "drive", 30.0f, 30.0f },    { "tone", -0.333f, -0.33f },
        { "output", -5.57f, -5.6f },   { "output", -12.0f, -12.0f }, { "mix", 0.456f, 0.46f },
        { "tubeHarm", 0.121f, 0.12f }, { "type", 2.0f, 2.0f },       { "oversampling", 0.0f, 0.0f },
        { "bypass", 1.0f, 1.0f },
    };

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " = " + juce::String (c.requested));
        juce::String error;
        ASSERT_TRUE (plugin->setPlainValue (c.id, c.requested, error)) << error;
        // The tolerance absorbs float rounding on the way through the normalised value, yet still
        // catches a missing snap: the closest case, 0.121 against 0.12, is off by 0.001, ten times
        // the tolerance. The lookup can be dereferenced because setPlainValue has just accepted
        // the same id.
        EXPECT_NEAR (plugin->getPlainValue (*plugin->findParameter (c.id)), c.expected, 1.0e-4f);
    }
}

TEST (HostedParameters, ChoicesSnapToTheNearestItem)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* type = plugin->findParameter ("type");
    ASSERT_NE (type, nullptr);

    // Between "Tape" (1/3) and "Transformer" (2/3), nearer the latter.
    type->parameter->setValueNotifyingHost (0.6f);
    // On the index range 0 to 3, 0.6 lands at 1.8, which rounds to 2. Cutting off the fraction
    // would give 1, "Tape", so this tells rounding from truncation.
    EXPECT_EQ (plugin->getValueText (*type), "Transformer");
    EXPECT_FLOAT_EQ (plugin->getPlainValue (*type), 2.0f);
}

//==============================================================================
struct LayoutCase
{
    const char* description;
    juce::AudioChannelSet input, output;
    bool accepted;
};

TEST (HostedBusLayouts, MonoAndStereoInEqualToOutOnly)
{
    using Set = juce::AudioChannelSet;
    // The last row has equal input and output but must still be refused, so matching channel
    // counts alone are not enough.
    const LayoutCase cases[] = {
        { "mono to mono", Set::mono(), Set::mono(), true },
        { "stereo to stereo", Set::stereo(), Set::stereo(), true },
        { "mono to stereo", Set::mono(), Set::stereo(), false },
        { "stereo to mono", Set::stereo(), Set::mono(), false },
        { "5.1 to 5.1", Set::create5point1(), Set::create5point1(), false },
    };

    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->getInstance();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        // Built anew for each case because add() appends, and a reused layout would gather extra
        // buses.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        // This asks about a layout without switching the instance to it, so one instance can serve
        // the whole table.
        EXPECT_EQ (instance.checkBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (HostedBusLayouts, HostMayDeactivateABusAndProcessingStaysSafe)
{
    // VST 3 lets a host switch buses off; the client then keeps the plug-in on its
    // last accepted layout and feeds or drops silence, so the plug-in must cope.
    using Set = juce::AudioChannelSet;
    const std::pair<Set, Set> layouts[] = { { Set::stereo(), Set::disabled() }, { Set::disabled(), Set::stereo() } };

    for (const auto& [input, output] : layouts)
    {
        // A fresh instance for each layout keeps the first bus change from carrying over into the
        // second.
        auto plugin = loadBuiltPlugin();
        ASSERT_NE (plugin, nullptr);
        auto& instance = plugin->getInstance();

        if (! plugin->setLayout (input, output))
            continue; // refusing is just as safe

        plugin->prepare (sampleRate, blockSize);
        // Two channels although one side is disabled: the side still active is stereo, and input
        // and output share this buffer.
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        // One loud sample on the left channel, so the block is not pure silence when the input bus
        // is active.
        buffer.setSample (0, 3, 0.9f);
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);

        // Just finiteness is required here; the output level with a bus switched off is left open.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}

TEST (HostedBusLayouts, MonoInstanceProcessesOneChannel)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->getInstance();

    // Comes before prepare, so that the instance is prepared for the mono layout and not for the
    // one it loaded with.
    ASSERT_TRUE (plugin->setChannels (1));
    EXPECT_EQ (instance.getMainBusNumInputChannels(), 1);
    EXPECT_EQ (instance.getMainBusNumOutputChannels(), 1);

    plugin->prepare (sampleRate, blockSize);
    // Sized to the mono layout, so there is no second channel for the processing to use.
    juce::AudioBuffer<float> buffer (1, blockSize);
    buffer.clear();
    buffer.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);

    for (int i = 0; i < blockSize; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

//==============================================================================
TEST (HostedBypass, HostBypassIsTheBypassParameter)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* bypass = plugin->findParameter ("bypass");
    ASSERT_NE (bypass, nullptr);

    auto* hostBypass = plugin->getInstance().getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    // Compares pointers: the host's bypass switch must be the very parameter found under the id
    // "bypass", not a second one that behaves alike.
    EXPECT_EQ (hostBypass, bypass->parameter);

    // The host's switch reaches the plug-in's "bypass" parameter, and back.
    for (const auto value : { 1.0f, 0.0f, 1.0f })
    {
        hostBypass->setValueNotifyingHost (value);
        // Reads the value from the plug-in's own saved state, not from the host-side parameter
        // just set, so it shows that the change crossed over. No audio block has to run in
        // between.
        auto state = pluginStateXml (plugin->getInstance());
        ASSERT_NE (state, nullptr);

        auto* param = state->getChildByAttribute ("id", "bypass");
        ASSERT_NE (param, nullptr);
        // Exact comparison works because 0 and 1 convert from float to double without rounding.
        EXPECT_DOUBLE_EQ (param->getDoubleAttribute ("value"), value);
        EXPECT_EQ (plugin->getValueText (*bypass), value > 0.5f ? "On" : "Off");
    }
}

} // namespace
} // namespace emberline::hosttest
