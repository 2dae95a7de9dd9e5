// Values that are not numbers, from a damaged project or a careless host: the
// instance keeps finite, in-range parameters and a finite output.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "Parameters.h"
#include "ProcessorTestSupport.h"
#include "support/EngineHarness.h"
#include "support/SignalGenerator.h"

using namespace emberline::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Every parameter away from its default, so a fall back to the default shows.
// Bypass stays off (it would hide the rest) unless it is the one under test.
std::map<std::string, float> awayFromDefaults (const std::string& idUnderTest)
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

void expectEveryParameterFiniteAndInRange (SaturatorProcessor& p)
{
    for (const auto* id : kParameterIds)
    {
        SCOPED_TRACE (id);
        auto* parameter = p.apvts.getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        const float value = raw (p, id);
        EXPECT_TRUE (std::isfinite (parameter->getValue()));
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_GE (value, range.start);
        EXPECT_LE (value, range.end);
    }
}

// Half a second of a loud sine through the instance, in host blocks.
juce::AudioBuffer<float> render (EngineHarness& h)
{
    auto buffer = toBuffer (sine (220.0, kRate, 0.8f, (int) (0.5 * kRate)), 2);
    h.processInBlocks (buffer, kBlock);
    return buffer;
}

juce::String textOf (float value) { return std::isnan (value) ? "nan" : (value > 0 ? "inf" : "-inf"); }

const float kNonFinite[] = { kNaN, kInf, -kInf };
} // namespace

// A project saved with "nan" or an infinity in one "PARAM": that parameter loads at
// its default, as if the value were missing, and the rest load as saved.
TEST (NonFiniteParameters, RestoredStateTreatsTheValueAsMissing)
{
    for (const auto* id : kParameterIds)
    {
        for (const auto* text : { "nan", "NaN", "inf", "-inf", "1e999" })
        {
            SCOPED_TRACE (juce::String (id) + "=" + text);
            EngineHarness source (awayFromDefaults (id));
            juce::MemoryBlock blob;
            source.processor.getStateInformation (blob);
            auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            ASSERT_NE (xml, nullptr);
            xml->getChildByAttribute ("id", id)->setAttribute ("value", text);
            juce::AudioProcessor::copyXmlToBinary (*xml, blob);

            EngineHarness target;
            target.prepare (kRate, kBlock);
            target.processor.setStateInformation (blob.getData(), (int) blob.getSize());

            expectEveryParameterFiniteAndInRange (target.processor);

            for (const auto& [otherId, value] : awayFromDefaults (id))
                EXPECT_FLOAT_EQ (raw (target.processor, otherId), otherId == id ? Parameters::defaultOf (id) : value)
                    << otherId;

            EXPECT_TRUE (allFinite (render (target)));

            // And the instance saves a state every reader can parse back to numbers.
            juce::MemoryBlock resaved;
            target.processor.getStateInformation (resaved);
            auto again = juce::AudioProcessor::getXmlFromBinary (resaved.getData(), (int) resaved.getSize());
            ASSERT_NE (again, nullptr);
            EXPECT_TRUE (std::isfinite (again->getChildByAttribute ("id", id)->getDoubleAttribute ("value")));
        }
    }
}

// A host that sends a normalised value of NaN or an infinity to a parameter, from its
// controller or its automation: every parameter stays a number inside its range, and
// the sound stays finite.
TEST (NonFiniteParameters, HostValueKeepsEveryParameterFinite)
{
    for (const auto* id : kParameterIds)
    {
        for (const auto value : kNonFinite)
        {
            SCOPED_TRACE (juce::String (id) + "=" + textOf (value));
            EngineHarness h (awayFromDefaults (id));
            h.prepare (kRate, kBlock);
            render (h);

            auto* parameter = h.processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (value);

            expectEveryParameterFiniteAndInRange (h.processor);
            EXPECT_TRUE (allFinite (render (h)));

            // NaN is like a missing value, the default; an infinity is the nearest end.
            const auto& range = parameter->getNormalisableRange();
            const float expected = std::isnan (value) ? Parameters::defaultOf (id)
                                                      : (value > 0 ? range.end : range.start);
            EXPECT_FLOAT_EQ (raw (h.processor, id), expected);
            EXPECT_FLOAT_EQ (parameter->getValue(), parameter->convertTo0to1 (expected));
        }
    }
}

// A raw value that is not a number, however it got there, plays exactly as the
// parameter's default: nothing of it reaches a smoother, a filter design or a table.
TEST (NonFiniteParameters, AudioPathPlaysARawNonFiniteValueAsTheDefault)
{
    for (const bool beforePreparation : { false, true })
    {
        for (const auto* id : kParameterIds)
        {
            for (const auto value : kNonFinite)
            {
                SCOPED_TRACE (juce::String (id) + "=" + textOf (value)
                              + (beforePreparation ? ", before preparation" : ", while running"));
                EngineHarness broken (awayFromDefaults (id)), reference (awayFromDefaults (id));

                for (auto* h : { &broken, &reference })
                {
                    if (beforePreparation)
                        h->setRaw (id, h == &broken ? value : Parameters::defaultOf (id));

                    h->prepare (kRate, kBlock);
                    render (*h);

                    if (! beforePreparation)
                        h->setRaw (id, h == &broken ? value : Parameters::defaultOf (id));
                }

                const auto out = render (broken);
                EXPECT_TRUE (allFinite (out));
                EXPECT_TRUE (bitIdentical (out, render (reference)));
            }
        }
    }
}
