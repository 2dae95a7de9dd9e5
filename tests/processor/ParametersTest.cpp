/*
 * Compares the processor's parameters with a hand-written table of their definitions, then checks
 * how written values behave. The table is walked by index alongside the processor's own list, so
 * order counts as much as content. The later tests write through the parameters and read plain
 * values back, covering host resets, snapping to choices and steps, and the range limit.
 */
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

using namespace emberline::test;

namespace
{
enum class Kind
{
    boolean,
    choice,
    real
};

// The expected definition of one parameter. Range and default are in plain units, and defaultText
// is what a host displays for the default.
struct ParameterCase
{
    const char* id;
    const char* name;
    Kind kind;
    float start, end, interval;
    float defaultValue;
    const char* label;
    juce::StringArray choices;
    const char* defaultText;
};

// A row's position is the parameter index a host sees: type is 1 and tubeHarm is 7. The preset
// notification test relies on these numbers, so reordering rows means changing it as well.
const ParameterCase kParameterTable[] = {
    { "bypass", "Bypass", Kind::boolean, 0.0f, 1.0f, 1.0f, 0.0f, "", {}, "Off" },
    { "type", "Type", Kind::choice, 0.0f, (float) (kNumModelTypes - 1), 1.0f, 0.0f, "",
      juce::StringArray (Parameters::kModelChoices.data(), kNumModelTypes), // the model table's names
      "Tube" },
    { "drive", "Drive", Kind::real, 0.0f, 30.0f, 0.1f, 8.0f, "dB", {}, "8.0" },
    { "tone", "Tone", Kind::real, -1.0f, 1.0f, 0.01f, 0.0f, "", {}, "0.00" },
    { "output", "Output", Kind::real, -12.0f, 12.0f, 0.1f, 0.0f, "dB", {}, "0.0" },
    { "mix", "Mix", Kind::real, 0.0f, 1.0f, 0.01f, 1.0f, "", {}, "1.00" },
    { "oversampling", "Oversampling", Kind::choice, 0.0f, 2.0f, 1.0f, 1.0f, "", { "2x", "4x", "8x" }, "4x" },
    { "tubeHarm", "Tube Harm", Kind::real, 0.0f, 1.0f, 0.01f, 1.0f, "", {}, "1.00" },
};

// Tells the kinds apart by the JUCE class behind the pointer. A null pointer matches none of them
// and gives false.
bool hasKind (juce::AudioProcessorParameter* parameter, Kind kind)
{
    switch (kind)
    {
        case Kind::boolean: return dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        case Kind::choice: return dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
        case Kind::real: return dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr;
    }

    return false;
}
} // namespace

TEST (Parameters, EightInTableOrderWithTheirDefinitions)
{
    SaturatorProcessor p;
    const auto& parameters = p.getParameters();
    // Has to be fatal, because the loop indexes the table with the processor's parameter count.
    ASSERT_EQ (parameters.size(), (int) std::size (kParameterTable));

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& expected = kParameterTable[i];
        SCOPED_TRACE (expected.id);

        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), expected.id);
        // The processor's list and the lookup by ID must lead to the same object.
        EXPECT_EQ (parameter, p.apvts.getParameter (expected.id));
        EXPECT_EQ (parameter->getName (100), expected.name);
        EXPECT_TRUE (hasKind (parameter, expected.kind));
        EXPECT_EQ (parameter->getVersionHint(), 1);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, expected.start);
        EXPECT_FLOAT_EQ (range.end, expected.end);
        EXPECT_FLOAT_EQ (range.interval, expected.interval);
        EXPECT_FLOAT_EQ (range.skew, 1.0f);
        EXPECT_FALSE (range.symmetricSkew);

        // The default is held normalised and is converted back for the comparison: drive keeps 8 /
        // 30, about 0.267, which becomes 8 dB again.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), expected.defaultValue);
        EXPECT_EQ (parameter->getLabel(), expected.label);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 1024), expected.defaultText);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            EXPECT_EQ (choice->choices, expected.choices);

        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_FALSE (parameter->isOrientationInverted());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    }
}

TEST (Parameters, HostResetToDefaultGivesTheLayoutDefaults)
{
    SaturatorProcessor p;
    // The constructor's "Init (Clean)" differs from the layout defaults here.
    ASSERT_FLOAT_EQ (raw (p, "drive"), 0.0f);
    ASSERT_FLOAT_EQ (raw (p, "tubeHarm"), 0.0f);

    for (const auto& [id, expected] : { std::pair { "drive", 8.0f }, std::pair { "tubeHarm", 1.0f } })
    {
        SCOPED_TRACE (id);
        auto* parameter = p.apvts.getParameter (id);
        // getDefaultValue is already normalised, which is the scale setValueNotifyingHost expects.
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        EXPECT_FLOAT_EQ (raw (p, id), expected);
    }
}

TEST (Parameters, TypeBetweenItemsSnapsToTheNearest)
{
    // The four items lie a third apart, so the index is the normalised value times three, rounded:
    // 0.2 gives 0.6 and so 1, 0.45 gives 1.35 and so 1, 0.55 gives 1.65 and so 2.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f },  { 0.1f, 0.0f }, { 0.2f, 1.0f }, { 0.3f, 1.0f }, { 0.45f, 1.0f },
        { 0.55f, 2.0f }, { 0.7f, 2.0f }, { 0.8f, 2.0f }, { 0.9f, 3.0f }, { 1.0f, 3.0f },
    };

    SaturatorProcessor p;
    auto* type = p.apvts.getParameter ("type");

    for (const auto& [normalised, index] : cases)
    {
        SCOPED_TRACE (normalised);
        type->setValueNotifyingHost (normalised);
        EXPECT_EQ (raw (p, "type"), index);
        // The parameter reports the position of the item it snapped to, not the value it was sent:
        // after 0.2 it reads one third.
        EXPECT_FLOAT_EQ (type->getValue(), index / 3.0f);
    }
}

TEST (Parameters, FloatValuesSnapToTheirStep)
{
    SaturatorProcessor p;

    // 12.34 is 123.4 steps of 0.1 above the start and rounds to 123 steps, which is 12.3.
    setPlain (p, "drive", 12.34f);
    EXPECT_NEAR (raw (p, "drive"), 12.3f, 1.0e-5f);

    // Steps are counted from the range start, not from zero: (-0.456 + 1) / 0.01 = 54.4 rounds to
    // 54, which is -0.46.
    setPlain (p, "tone", -0.456f);
    EXPECT_NEAR (raw (p, "tone"), -0.46f, 1.0e-5f);

    // Lies beyond the range, so the parameter ends up at its upper limit of 12.
    setPlain (p, "output", 40.0f);
    EXPECT_FLOAT_EQ (raw (p, "output"), 12.0f);
}
