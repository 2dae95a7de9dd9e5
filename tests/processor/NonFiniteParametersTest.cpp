// Values that are not numbers, from a damaged project or a careless host: the
// instance keeps finite, in-range parameters and a finite output. The cases a host can
// bring about are in instance/InstanceNonFiniteTests.h, run here and through hosting.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "Parameters.h"
#include "InProcessInstance.h"
#include "ProcessorTestSupport.h"
#include "instance/InstanceNonFiniteTests.h"
#include "support/EngineHarness.h"
#include "support/SignalGenerator.h"

using namespace emberline::test;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

using instancenonfinite::awayFromDefaults;
using instancenonfinite::textOf;

// Half a second of a loud sine through the instance, in host blocks.
juce::AudioBuffer<float> render (EngineHarness& h)
{
    auto buffer = toBuffer (sine (220.0, kRate, 0.8f, (int) (0.5 * kRate)), 2);
    h.processInBlocks (buffer, kBlock);
    return buffer;
}

} // namespace

// A raw value that is not a number, however it got there, plays exactly as the
// parameter's default: nothing of it reaches a smoother, a filter design or a table.
TEST (NonFiniteParameters, AudioPathPlaysARawNonFiniteValueAsTheDefault)
{
    for (const bool beforePreparation : { false, true })
    {
        for (const auto* id : kParameterIds)
        {
            for (const auto value : instancenonfinite::nonFinite)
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

INSTANTIATE_TEST_SUITE_P (InProcess, InstanceNonFinite, ::testing::Values (inProcessInstance), instanceKindName);
