#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/BiquadAnalysis.h"
#include "support/EngineHarness.h"
#include "support/ProcessorProbe.h"
#include "support/MessagePump.h"
#include "support/ReportedLatency.h"
#include "support/SignalGenerator.h"

using namespace emberline::test;

namespace
{
// Still reads the engine's state: these checks have no behaviour test yet.
SaturatorProcessorProbe probeOf (emberline::test::EngineHarness& h) { return { h.processor }; }

// Counts the latency reports the host receives.
struct LatencyListener : public juce::AudioProcessorListener
{
    explicit LatencyListener (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~LatencyListener() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            reports.push_back (p->getLatencySamples());
    }

    juce::AudioProcessor& processor;
    std::vector<int> reports;
};

// The framework tells the host only about a latency that differs from the last one.
std::vector<int> reportsFor (int before, int after)
{
    return before == after ? std::vector<int>() : std::vector<int> { after };
}

bool sameDesign (const RampedBiquad& a, const RampedBiquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2
           && std::memcmp (a.targetCoeffs, b.targetCoeffs, sizeof (a.targetCoeffs)) == 0
           && a.rampLength == b.rampLength;
}

struct BlockState
{
    float switchFade;
    int activeType;
    int oversamplingIndex;
};

// 48 kHz, 64-sample chunks: a 6 ms fade is 288 samples, four and a half chunks.
struct SwitchFixture : public ::testing::Test
{
    static constexpr int kBlock = 64;
    static constexpr int kFadeSamples = 288;

    void SetUp() override
    {
        h.prepare (48000.0, kBlock);
        run (20); // steady, with state in the model
        pumpMessages();
        listener.reports.clear(); // the preparation's own report
    }

    std::vector<BlockState> run (int blocks)
    {
        std::vector<BlockState> states;

        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (c, i, source[(size_t) ((position + i) % (int) source.size())]);

            position += kBlock;
            h.process (buffer);
            states.push_back ({ probeOf (h).switchFade(), probeOf (h).activeType(), probeOf (h).oversamplingIndex() });
        }

        return states;
    }

    // Index of the first block after which the given model and oversampling are active.
    static int switchBlock (const std::vector<BlockState>& states, int type, int oversampling)
    {
        for (size_t b = 0; b < states.size(); ++b)
            if (states[b].activeType == type && states[b].oversamplingIndex == oversampling)
                return (int) b;

        return -1;
    }

    // Fade out by one step per sample, switch at the first chunk start after it
    // reached 0, then fade in from 0 over 288 samples.
    static void expectFadeOutSwitchFadeIn (const std::vector<BlockState>& states, int fromType, int fromOversampling,
                                           int toType, int toOversampling)
    {
        const int fadeOutBlocks = (kFadeSamples + kBlock - 1) / kBlock; // 5: the fade ends inside the fifth
        ASSERT_EQ (switchBlock (states, toType, toOversampling), fadeOutBlocks);

        for (int b = 0; b < fadeOutBlocks; ++b)
        {
            EXPECT_EQ (states[(size_t) b].activeType, fromType) << b;
            EXPECT_EQ (states[(size_t) b].oversamplingIndex, fromOversampling) << b;
            EXPECT_NEAR (states[(size_t) b].switchFade,
                         juce::jmax (0.0f, 1.0f - (float) (kBlock * (b + 1)) / kFadeSamples), 1e-5f)
                << b;
        }

        EXPECT_EQ (states[(size_t) fadeOutBlocks - 1].switchFade, 0.0f); // gone within 6 ms

        for (int b = fadeOutBlocks; b < (int) states.size(); ++b)
        {
            const int intoFade = kBlock * (b - fadeOutBlocks + 1);
            EXPECT_NEAR (states[(size_t) b].switchFade, juce::jmin (1.0f, (float) intoFade / kFadeSamples), 1e-5f) << b;
        }

        EXPECT_EQ (states.back().switchFade, 1.0f);
    }

    EngineHarness h { { { "type", 1.0f }, { "drive", 14.0f }, { "oversampling", 1.0f } } };
    LatencyListener listener { h.processor };
    std::vector<float> source = noise (0.6f, 4801, 5);
    juce::AudioBuffer<float> buffer { 2, kBlock };
    int position = 0;
};
} // namespace

TEST_F (SwitchFixture, ModelChangeFadesOutSwitchesAndFadesInWithoutALatencyReport)
{
    auto* oversampler = probeOf (h).currentOversampler();
    h.set ("type", 2.0f);
    const auto states = run (12);

    expectFadeOutSwitchFadeIn (states, 1, 1, 2, 1);
    EXPECT_EQ (probeOf (h).currentOversampler(), oversampler);

    pumpMessagesFor (40);
    EXPECT_TRUE (listener.reports.empty());
}

TEST_F (SwitchFixture, OversamplingChangeReportsTheNewLatencyOnce)
{
    const int before = h.processor.getLatencySamples();
    const int twoTimes = reportedLatencyAt (0);
    ASSERT_NE (before, twoTimes);

    h.set ("oversampling", 0.0f);
    const auto states = run (12);
    expectFadeOutSwitchFadeIn (states, 1, 1, 1, 0);

    // The report waits for the message thread, and comes once.
    EXPECT_EQ (h.processor.getLatencySamples(), before);
    EXPECT_TRUE (listener.reports.empty());

    pumpMessagesFor (40);
    run (10);
    pumpMessagesFor (40);
    EXPECT_EQ (listener.reports, std::vector<int> { twoTimes });
    EXPECT_EQ (h.processor.getLatencySamples(), twoTimes);
}

TEST_F (SwitchFixture, ModelAndOversamplingTogetherShareOneFade)
{
    const int eightTimes = reportedLatencyAt (2);
    const int before = h.processor.getLatencySamples();
    h.set ("type", 3.0f);
    h.set ("oversampling", 2.0f);
    const auto states = run (12);

    expectFadeOutSwitchFadeIn (states, 1, 1, 3, 2);
    pumpMessagesFor (40);
    EXPECT_EQ (listener.reports, reportsFor (before, eightTimes));
    EXPECT_EQ (h.processor.getLatencySamples(), eightTimes);
}

TEST_F (SwitchFixture, EveryOversamplingPairSwitchesAndReports)
{
    const int sequence[] = { 2, 0, 1, 0, 2, 1 };
    int from = 1;

    for (int to : sequence)
    {
        listener.reports.clear();
        const int before = h.processor.getLatencySamples();
        const int latency = reportedLatencyAt (to);
        h.set ("oversampling", (float) to);
        const auto states = run (12);
        expectFadeOutSwitchFadeIn (states, 1, from, 1, to);

        // Told once, after the message thread has run; nothing more comes later.
        EXPECT_EQ (h.processor.getLatencySamples(), before);
        pumpMessagesFor (40);
        EXPECT_EQ (listener.reports, reportsFor (before, latency)) << from << " -> " << to;
        run (4);
        pumpMessagesFor (40);
        EXPECT_EQ (listener.reports, reportsFor (before, latency)) << from << " -> " << to;
        EXPECT_EQ (h.processor.getLatencySamples(), latency);
        from = to;
    }
}

TEST_F (SwitchFixture, WithdrawnRequestReversesTheFadeWithoutSwitching)
{
    h.set ("oversampling", 2.0f);
    h.set ("type", 0.0f);
    const auto out = run (2);
    EXPECT_NEAR (out.back().switchFade, 1.0f - 128.0f / kFadeSamples, 1e-5f);

    h.set ("oversampling", 1.0f);
    h.set ("type", 1.0f);
    const auto back = run (4);

    for (const auto& s : back)
    {
        EXPECT_EQ (s.activeType, 1);
        EXPECT_EQ (s.oversamplingIndex, 1);
    }

    EXPECT_NEAR (back[0].switchFade, 1.0f - 64.0f / kFadeSamples, 1e-5f);
    EXPECT_EQ (back.back().switchFade, 1.0f);
    pumpMessagesFor (40);
    EXPECT_TRUE (listener.reports.empty());
}

// The switch itself: the oversampled path is cleared, its designs kept, the
// host-rate filters keep running.
TEST_F (SwitchFixture, SwitchClearsOnlyTheOversampledPathState)
{
    // Fade out; the switch waits for the start of the chunk after the fade has ended.
    h.set ("type", 2.0f);

    for (int b = 0; b < 20 && probeOf (h).switchFade() > 0.0f; ++b)
        run (1);

    ASSERT_EQ (probeOf (h).switchFade(), 0.0f);
    ASSERT_NE (probeOf (h).activeType(), 2);

    const auto& states = probeOf (h).channelStates();
    ChannelState before[2] = { states[0], states[1] };
    ASSERT_NE (before[0].tapeLowPeak.z1, 0.0);
    ASSERT_NE (before[0].tapeFollower, 0.0f);

    const auto* oversampler = probeOf (h).currentOversampler();
    h.processor.updateConfiguration();

    EXPECT_EQ (probeOf (h).activeType(), 2);
    EXPECT_EQ (probeOf (h).switchFade(), 0.0f);
    EXPECT_EQ (probeOf (h).switchFadeTarget(), 1.0f);
    EXPECT_EQ (probeOf (h).currentOversampler(), oversampler);
    pumpMessagesFor (40);
    EXPECT_TRUE (listener.reports.empty());

    for (int c = 0; c < 2; ++c)
    {
        const auto& s = states[c];
        const auto& b = before[c];

        for (auto member : std::initializer_list<RampedBiquad ChannelState::*> {
                 &ChannelState::tapeLowPeak, &ChannelState::tapeHighBoost, &ChannelState::tapeHighCut,
                 &ChannelState::tapeLowPass, &ChannelState::transformerLowBoost, &ChannelState::transformerLowCut,
                 &ChannelState::tubeLowPass, &ChannelState::tubeLowDip })
        {
            EXPECT_EQ ((s.*member).z1, 0.0);
            EXPECT_EQ ((s.*member).z2, 0.0);
            EXPECT_TRUE (sameDesign (s.*member, b.*member));
            EXPECT_EQ ((s.*member).rampPosition, (b.*member).rampPosition);
        }

        EXPECT_EQ (s.modelDc.x1, 0.0);
        EXPECT_EQ (s.modelDc.y1, 0.0);
        EXPECT_EQ (s.tapeFollower, 0.0f);
        EXPECT_EQ (s.tapeEnvelope, 0.0f);
        EXPECT_EQ (s.tapeLag, 0.0f);
        EXPECT_EQ (s.transformerLast, 0.0f);
        EXPECT_EQ (s.tapeAttackCoeff, b.tapeAttackCoeff);
        EXPECT_EQ (s.tapeLagCoeff, b.tapeLagCoeff);

        // Host-rate state carries on.
        EXPECT_EQ (std::memcmp (&s.outputDc, &b.outputDc, sizeof (DcBlocker)), 0);
        EXPECT_EQ (std::memcmp (&s.tiltLow, &b.tiltLow, sizeof (RampedBiquad)), 0);
        EXPECT_EQ (std::memcmp (&s.tiltHigh, &b.tiltHigh, sizeof (RampedBiquad)), 0);
    }
}

// After an oversampling switch and a second of silence, an instance answers a
// burst as one prepared at the new choice does: the oversampler, the rates and
// every design that follows them (filters, DC blockers, the slew limit) and the
// dry delay, which the half-wet mix puts in the output, all come from the new choice.
TEST (OversamplingSwitch, SoundsAsAnInstancePreparedAtTheNewChoice)
{
    constexpr int kBlock = 64, kSilence = 48000, kBurst = 2048;
    const auto burst = noise (0.8f, kBurst, 41);
    const auto answer = [&] (EngineHarness& h) {
        juce::AudioBuffer<float> audio (2, kSilence + kBurst);
        audio.clear();

        for (int c = 0; c < 2; ++c)
            std::copy (burst.begin(), burst.end(), audio.getWritePointer (c, kSilence));

        h.processInBlocks (audio, kBlock);
        return audio;
    };

    for (int type = 0; type < kNumModelTypes; ++type)
        for (int to : { 0, 2 })
        {
            SCOPED_TRACE ("type " + std::to_string (type) + ", to choice " + std::to_string (to));
            const std::map<std::string, float> settings { { "type", (float) type },
                                                          { "drive", 30.0f },
                                                          { "mix", 0.5f } };
            EngineHarness switched (settings), prepared (settings);
            switched.set ("oversampling", 1.0f);
            prepared.set ("oversampling", (float) to);
            switched.prepare (48000.0, kBlock);
            prepared.prepare (48000.0, kBlock);

            auto history = toBuffer (noise (0.6f, 4800, 5), 2);
            switched.processInBlocks (history, kBlock);
            switched.set ("oversampling", (float) to);

            const auto heard = answer (switched), expected = answer (prepared);
            float largest = 0.0f;

            for (int c = 0; c < 2; ++c)
                for (int i = kSilence; i < kSilence + kBurst; ++i)
                    largest = juce::jmax (largest, std::fabs (heard.getSample (c, i) - expected.getSample (c, i)));

            EXPECT_LT (largest, 1e-5f);
        }
}
