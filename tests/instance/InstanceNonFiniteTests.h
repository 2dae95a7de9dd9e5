#pragma once

// Values that are not numbers, from a damaged project or a careless host: the instance
// keeps finite, in-range parameters and a finite output. The same cases for an instance
// in this process and for the built bundle through VST 3 hosting; included by one file
// of each test executable, which instantiates InstanceNonFinite with its kind.

#include "instance/InstanceUnderTest.h"

#include <limits>

namespace emberline::test
{
namespace instancenonfinite
{
// Every parameter away from its default, so a fall back to the default shows.
// Bypass stays off (it would hide the rest) unless it is the one under test.
inline std::map<std::string, float> awayFromDefaults (const std::string& idUnderTest)
{
    return { { "bypass", idUnderTest == "bypass" ? 1.0f : 0.0f },
             { "type", 2.0f },
             { "drive", 20.0f },
             { "tone", 0.5f },
             { "output", -6.0f },
             { "mix", 0.6f },
             { "oversampling", 0.0f },
             { "tubeHarm", 0.3f } };
}

inline void expectFiniteAndInRange (const Parameters::Parameter& p, double value)
{
    EXPECT_TRUE (std::isfinite (value)) << value;
    EXPECT_GE (value, p.start);
    EXPECT_LE (value, p.end);
}

// Every parameter a number inside its range: in the plug-in's saved state and, unless
// the host shows a value of its own, as the host reads it.
inline void expectEveryParameterFiniteAndInRange (InstanceUnderTest& instance, bool hostShowsThePluginsValues)
{
    const auto saved = savedValues (instance);

    for (const auto& p : Parameters::kAll)
    {
        SCOPED_TRACE (p.id);
        ASSERT_EQ (saved.count (p.id), 1u);
        expectFiniteAndInRange (p, saved.at (p.id));

        if (hostShowsThePluginsValues)
        {
            expectFiniteAndInRange (p, instance.plain (p.id));
            EXPECT_TRUE (std::isfinite (instance.normalised (p.id)));
        }
    }
}

inline const char* textOf (float value) { return std::isnan (value) ? "nan" : (value > 0 ? "inf" : "-inf"); }

inline const float nonFinite[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity() };

constexpr double rate = 48000.0;
constexpr int block = 256;
} // namespace instancenonfinite

class InstanceNonFinite : public InstanceTest
{
};

// A project saved with "nan" or an infinity in one "PARAM": that parameter loads at
// its default, as if the value were missing, and the rest load as saved.
TEST_P (InstanceNonFinite, RestoredStateTreatsTheValueAsMissing)
{
    using namespace instancenonfinite;

    for (const auto& p : Parameters::kAll)
    {
        const auto source = makeInstance();
        setAll (*source, awayFromDefaults (p.id));
        const auto saved = source->saveState();

        for (const auto* text : { "nan", "NaN", "inf", "-inf", "1e999" })
        {
            SCOPED_TRACE (juce::String (p.id) + "=" + text);
            auto xml = xmlOf (saved);
            ASSERT_NE (xml, nullptr);
            xml->getChildByAttribute ("id", p.id)->setAttribute ("value", text);

            const auto target = makeInstance();
            target->prepare (rate, block);
            target->restoreState (stateOf (*xml));

            // The state it saves again holds numbers only, which every reader can parse.
            expectEveryParameterFiniteAndInRange (*target, true);

            for (const auto& [otherId, value] : awayFromDefaults (p.id))
            {
                const auto& other = Parameters::find (otherId.c_str());
                EXPECT_NEAR (target->plain (other.id), otherId == p.id ? p.defaultValue : value,
                             1.0e-5f * (other.end - other.start))
                    << otherId;
            }

            EXPECT_TRUE (playsFinite (*target, 0.5, block));
        }
    }
}

// A host that sends a normalised value of NaN or an infinity to a parameter, from its
// controller or its automation: every parameter stays a number inside its range, and
// the sound stays finite. NaN is like a missing value, the default; an infinity is the
// nearest end.
TEST_P (InstanceNonFinite, HostValueKeepsEveryParameterFinite)
{
    using namespace instancenonfinite;

    for (const auto& p : Parameters::kAll)
    {
        for (const auto value : nonFinite)
        {
            SCOPED_TRACE (juce::String (p.id) + "=" + textOf (value));
            const auto instance = makeInstance();
            setAll (*instance, awayFromDefaults (p.id));
            instance->prepare (rate, block);
            EXPECT_TRUE (playsFinite (*instance, 0.1, block));

            // Through the host's parameter; the plug-in takes it in by its next block at the latest.
            instance->setNormalised (p.id, value);
            EXPECT_TRUE (playsFinite (*instance, 0.25, block));

            expectEveryParameterFiniteAndInRange (*instance, ! instance->hostKeepsTheValueItSent());
            const float expected = std::isnan (value) ? p.defaultValue : (value > 0 ? p.end : p.start);
            EXPECT_NEAR (savedValues (*instance).at (p.id), expected, 1.0e-6);

            if (! instance->hostKeepsTheValueItSent())
            {
                EXPECT_FLOAT_EQ (instance->plain (p.id), expected);
                EXPECT_FLOAT_EQ (instance->normalised (p.id), (expected - p.start) / (p.end - p.start));
            }

            EXPECT_TRUE (playsFinite (*instance, 0.1, block));
        }
    }
}

// Text a host asks the plug-in to convert (through VST 3, getParamValueByString): what
// reads as no finite number gives no NaN and changes nothing, for every parameter;
// numbers convert as before.
TEST_P (InstanceNonFinite, HostTextThatIsNotAFiniteNumberChangesNothing)
{
    const auto instance = makeInstance();

    setAll (*instance, { { "bypass", 1.0f },
                         { "type", 2.0f },
                         { "drive", 12.5f },
                         { "tone", -0.4f },
                         { "output", 3.0f },
                         { "mix", 0.3f },
                         { "oversampling", 2.0f },
                         { "tubeHarm", 0.6f } });

    for (const auto& p : Parameters::kAll)
    {
        const auto before = instance->normalised (p.id);

        for (const auto* text : { "nan", "NaN", "-nan", "inf", "-inf", "1e999", "-1e999" })
        {
            SCOPED_TRACE (juce::String (p.id) + " <- \"" + text + "\"");
            const auto normalised = instance->valueForText (p.id, text);
            EXPECT_TRUE (std::isfinite (normalised)) << normalised;
            EXPECT_GE (normalised, 0.0f);
            EXPECT_LE (normalised, 1.0f);

            if (p.kind == Parameters::Kind::number)
                EXPECT_FLOAT_EQ (normalised, before);
        }
    }

    // Numbers still convert as the framework converts them.
    EXPECT_NEAR (instance->valueForText ("drive", "12"), 12.0f / 30.0f, 1.0e-6f);
    EXPECT_NEAR (instance->valueForText ("drive", "45"), 1.0f, 1.0e-6f);
    EXPECT_NEAR (instance->valueForText ("tone", "-0.5"), 0.25f, 1.0e-6f);
}
} // namespace emberline::test
