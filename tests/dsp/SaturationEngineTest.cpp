#include <gtest/gtest.h>

#include "dsp/SaturationEngine.h"
#include "support/SignalGenerator.h"

// The engine on its own, without a processor around it.
namespace
{
using emberline::test::bitIdentical;
using emberline::test::noise;
using emberline::test::toBuffer;

constexpr double kRate = 48000.0;
constexpr int kBlock = 300;

EngineTargets settings (int type, int oversampling)
{
    EngineTargets t;
    t.type = type;
    t.oversampling = oversampling;
    t.driveDb = 18.0f;
    t.tone = 0.4f;
    t.outputGain = 1.2f;
    t.mix = 0.8f;
    t.tubeHarm = 0.6f;
    return t;
}

juce::AudioBuffer<float> render (SaturationEngine& engine, juce::AudioBuffer<float> buffer)
{
    float in = 0.0f, out = 0.0f;

    for (int start = 0; start < buffer.getNumSamples(); start += kBlock)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       juce::jmin (kBlock, buffer.getNumSamples() - start));
        engine.process (view, buffer.getNumChannels(), in, out);
    }

    return buffer;
}

class SaturationEngineTest : public ::testing::TestWithParam<int>
{
};
} // namespace

// After a reset the engine sounds like one just prepared with the same settings:
// no filter, model, oversampler or dry-delay memory survives it.
TEST_P (SaturationEngineTest, ResetSoundsLikeAFreshPreparation)
{
    const auto values = settings (GetParam(), 1);
    const auto input = toBuffer (noise (0.8f, 6000, 7), 2);

    SaturationEngine used, fresh;
    used.prepare (kRate, kBlock, values);
    used.setTargets (values);
    render (used, toBuffer (noise (1.5f, 9000, 3), 2));
    used.reset();

    fresh.prepare (kRate, kBlock, values);
    EXPECT_TRUE (bitIdentical (render (used, input), render (fresh, input)));
}

INSTANTIATE_TEST_SUITE_P (EveryModel, SaturationEngineTest, ::testing::Range (0, kNumModelTypes));

// An oversampling switch is reported once, with the latency an engine prepared at
// the new choice has; a model switch is not reported.
TEST (SaturationEngine, ReportsTheLatencyOfAnOversamplingSwitchOnce)
{
    SaturationEngine engine, preparedAtTwoTimes;
    auto values = settings (1, 1);
    engine.prepare (kRate, 64, values);
    preparedAtTwoTimes.prepare (kRate, 64, settings (1, 0));
    const int fourTimesLatency = engine.getLatency();
    ASSERT_NE (fourTimesLatency, preparedAtTwoTimes.getLatency());
    EXPECT_EQ (engine.takeLatencyChange(), -1);

    values.type = 2;
    engine.setTargets (values);
    render (engine, toBuffer (std::vector<float> (2048, 0.0f), 2));
    EXPECT_EQ (engine.takeLatencyChange(), -1);
    EXPECT_EQ (engine.getLatency(), fourTimesLatency);

    values.oversampling = 0;
    engine.setTargets (values);
    render (engine, toBuffer (std::vector<float> (2048, 0.0f), 2));
    EXPECT_EQ (engine.getLatency(), preparedAtTwoTimes.getLatency());
    EXPECT_EQ (engine.takeLatencyChange(), preparedAtTwoTimes.getLatency());
    EXPECT_EQ (engine.takeLatencyChange(), -1);
}
