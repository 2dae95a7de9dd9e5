// The latency a host learns for each oversampling choice.

#include "HostTestSupport.h"

namespace emberline::hosttest
{
namespace
{

// What JUCE 7.0.5's half-band polyphase IIR oversampler reports, rounded.
constexpr int latencyFor[] = { 4, 6, 6 };

class HostedLatency : public ::testing::TestWithParam<int>
{
};

TEST_P (HostedLatency, ReportedAfterPrepareToPlay)
{
    const auto choice = GetParam();
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    juce::String error;
    ASSERT_TRUE (plugin->setPlainValue ("oversampling", (float) choice, error)) << error;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        EXPECT_EQ (plugin->prepare (rate, blockSize), latencyFor[choice]);
    }
}

TEST_P (HostedLatency, ReachesTheHostThroughTheMessageLoop)
{
    // A DAW prepares once and learns the latency from the plug-in's restart request.
    const auto choice = GetParam();
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->getInstance();

    juce::String error;
    ASSERT_TRUE (plugin->setPlainValue ("oversampling", (float) choice, error)) << error;
    instance.prepareToPlay (sampleRate, blockSize);

    EXPECT_TRUE (pumpMessagesUntil ([&] { return instance.getLatencySamples() == latencyFor[choice]; }))
        << "latency seen by the host: " << instance.getLatencySamples();
}

INSTANTIATE_TEST_SUITE_P (EveryChoice, HostedLatency, ::testing::Values (0, 1, 2),
                          [] (const auto& info) { return juce::String (2 << info.param).toStdString() + "x"; });

TEST (HostedLatencySwitch, OversamplingChangeWhilePlayingIsReported)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    auto& instance = plugin->getInstance();

    ASSERT_EQ (plugin->prepare (sampleRate, blockSize), latencyFor[1]);

    for (const auto choice : { 0, 2, 1 })
    {
        SCOPED_TRACE (choice);
        juce::String error;
        ASSERT_TRUE (plugin->setPlainValue ("oversampling", (float) choice, error)) << error;

        // The switch waits for the processed path to fade out (a few milliseconds).
        processSilence (instance, 2, (int) (0.05 * sampleRate));

        EXPECT_TRUE (pumpMessagesUntil ([&] { return instance.getLatencySamples() == latencyFor[choice]; }))
            << "latency seen by the host: " << instance.getLatencySamples();
    }
}

} // namespace
} // namespace emberline::hosttest
