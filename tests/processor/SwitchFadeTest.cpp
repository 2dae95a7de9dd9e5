#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "support/EngineHarness.h"
#include "support/MessagePump.h"
#include "support/ReportedLatency.h"
#include "support/SignalGenerator.h"

using namespace emberline::test;

namespace
{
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

using Settings = std::map<std::string, float>;

Settings with (Settings settings, const Settings& changes)
{
    for (const auto& [id, value] : changes)
        settings[id] = value;

    return settings;
}

// 48 kHz, 64-sample chunks: a 6 ms fade is 288 samples, four and a half chunks.
constexpr int kBlock = 64;
constexpr int kFadeSamples = 288;
constexpr int kSwitchAt = 320; // the first chunk start after the fade-out has ended
constexpr int kWarmUp = 20 * kBlock;

// The wet share a switch leaves in the output, k samples after the request:
// out by one step per sample, nothing until the next chunk start, then in again.
float shareAfterRequest (int k)
{
    if (k < kSwitchAt)
        return juce::jmax (0.0f, 1.0f - (float) (k + 1) / kFadeSamples);

    return juce::jmin (1.0f, (float) (k - kSwitchAt + 1) / kFadeSamples);
}

// An instance that switches, next to four that never do and play the same
// input: steady at the old and at the new settings, and each of those with
// no wet share (mix 0), which hears only the dry path. The output is
// dry + share x (wet - dry) through the linear host-rate filters, so the
// share at a stretch is read as how far the output lies from the dry twin
// towards the steady one that makes the same wet signal.
struct SwitchRun
{
    SwitchRun (const Settings& from, const Settings& to)
        : switched (from),
          before (from),
          after (to),
          dryBefore (with (from, { { "mix", 0.0f } })),
          dryAfter (with (to, { { "mix", 0.0f } })),
          changes (to)
    {
        for (auto* h : all())
            h->prepare (48000.0, kBlock);

        run (kWarmUp); // steady, with state in the model
        pumpMessages();
        listener.reports.clear(); // the preparation's own report

        for (auto& o : outputs)
            o.clear();
    }

    std::vector<EngineHarness*> all() { return { &switched, &before, &after, &dryBefore, &dryAfter }; }

    void request() { request (changes); }

    void request (const Settings& values)
    {
        for (const auto& [id, value] : values)
            switched.set (id, value);
    }

    // Plays the next samples to every instance and keeps channel 0 of what comes out.
    void run (int numSamples)
    {
        for (int done = 0; done < numSamples; done += kBlock, position += kBlock)
        {
            auto instances = all();

            for (size_t n = 0; n < instances.size(); ++n)
            {
                juce::AudioBuffer<float> buffer (2, kBlock);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < kBlock; ++i)
                        buffer.setSample (c, i, source[(size_t) ((position + i) % (int) source.size())]);

                instances[n]->process (buffer);
                outputs[n].insert (outputs[n].end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
            }
        }
    }

    // The share over samples [from, from + length) since the request, read against
    // the old settings' twins or the new ones'.
    float measuredShare (int from, int length, bool newSettings) const
    {
        const auto& wet = outputs[newSettings ? 2 : 1];
        const auto& dry = outputs[newSettings ? 4 : 3];
        double along = 0.0, span = 0.0;

        for (int k = from; k < from + length; ++k)
        {
            const double w = wet[(size_t) k] - dry[(size_t) k];
            along += (outputs[0][(size_t) k] - dry[(size_t) k]) * w;
            span += w * w;
        }

        return (float) (along / span);
    }

    // The share that reading gives for a share moving as `expected` says, weighted the same way.
    float expectedShare (int from, int length, bool newSettings, float (*expected) (int)) const
    {
        const auto& wet = outputs[newSettings ? 2 : 1];
        const auto& dry = outputs[newSettings ? 4 : 3];
        double weighted = 0.0, span = 0.0;

        for (int k = from; k < from + length; ++k)
        {
            const double w = wet[(size_t) k] - dry[(size_t) k];
            weighted += expected (k) * w * w;
            span += w * w;
        }

        return (float) (weighted / span);
    }

    // Every stretch of 16 samples from the request on follows `expected`: read
    // against the old settings until the switch, the new ones after it.
    void expectShare (float (*expected) (int), int switchAt = 1 << 30) const
    {
        constexpr int kStretch = 16;

        for (int from = 0; from + kStretch <= (int) outputs[0].size(); from += kStretch)
        {
            const bool newSettings = from >= switchAt;
            EXPECT_NEAR (measuredShare (from, kStretch, newSettings),
                         expectedShare (from, kStretch, newSettings, expected),
                         newSettings ? kToleranceAfterSwitch : kTolerance)
                << "samples " << from << " to " << from + kStretch << " after the request";
        }
    }

    void expectFadeOutSwitchFadeIn() const { expectShare (shareAfterRequest, kSwitchAt); }

    // How far the last samples lie from each steady twin.
    double distanceFrom (bool newSettings, int lastSamples) const
    {
        const auto& twin = outputs[newSettings ? 2 : 1];
        double sum = 0.0;

        for (size_t k = outputs[0].size() - (size_t) lastSamples; k < outputs[0].size(); ++k)
            sum += (outputs[0][k] - twin[k]) * (outputs[0][k] - twin[k]);

        return std::sqrt (sum / lastSamples);
    }

    // The reading is exact but for the host-rate DC blocker's slow memory of the
    // difference (under 0.001); after a switch the steady twin at the new settings
    // has a history the switched model does not (under 0.04).
    static constexpr float kTolerance = 0.002f;
    static constexpr float kToleranceAfterSwitch = 0.05f;

    EngineHarness switched, before, after, dryBefore, dryAfter;
    Settings changes;
    LatencyListener listener { switched.processor };
    std::vector<float> source = noise (0.6f, 4801, 5);
    std::vector<float> outputs[5];
    int position = 0;
};

const Settings kTapeAt4x { { "type", 1.0f }, { "drive", 14.0f }, { "oversampling", 1.0f } };
} // namespace

TEST (SwitchFade, ModelChangeFadesOutSwitchesAndFadesInWithoutALatencyReport)
{
    SwitchRun s (kTapeAt4x, with (kTapeAt4x, { { "type", 2.0f } }));
    const int latency = s.switched.latency();
    s.request();
    s.run (16 * kBlock);

    s.expectFadeOutSwitchFadeIn();
    EXPECT_LT (s.distanceFrom (true, 256), 0.1 * s.distanceFrom (false, 256)); // it now sounds as the new model

    pumpMessagesFor (40);
    EXPECT_TRUE (s.listener.reports.empty());
    EXPECT_EQ (s.switched.latency(), latency);
}

TEST (SwitchFade, OversamplingChangeReportsTheNewLatencyOnce)
{
    SwitchRun s (kTapeAt4x, with (kTapeAt4x, { { "oversampling", 0.0f } }));
    const int before = s.switched.latency();
    const int twoTimes = reportedLatencyAt (0);
    ASSERT_NE (before, twoTimes);

    s.request();
    s.run (16 * kBlock);
    s.expectFadeOutSwitchFadeIn();

    // The report waits for the message thread, and comes once.
    EXPECT_EQ (s.switched.latency(), before);
    EXPECT_TRUE (s.listener.reports.empty());

    pumpMessagesFor (40);
    s.run (10 * kBlock);
    pumpMessagesFor (40);
    EXPECT_EQ (s.listener.reports, std::vector<int> { twoTimes });
    EXPECT_EQ (s.switched.latency(), twoTimes);
}

TEST (SwitchFade, ModelAndOversamplingTogetherShareOneFade)
{
    SwitchRun s (kTapeAt4x, with (kTapeAt4x, { { "type", 3.0f }, { "oversampling", 2.0f } }));
    const int eightTimes = reportedLatencyAt (2);
    const int before = s.switched.latency();
    s.request();
    s.run (16 * kBlock);

    s.expectFadeOutSwitchFadeIn();
    pumpMessagesFor (40);
    EXPECT_EQ (s.listener.reports, reportsFor (before, eightTimes));
    EXPECT_EQ (s.switched.latency(), eightTimes);
}

TEST (SwitchFade, EveryOversamplingPairSwitchesAndReports)
{
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to)
        {
            if (from == to)
                continue;

            SCOPED_TRACE (std::to_string (from) + " -> " + std::to_string (to));
            SwitchRun s (with (kTapeAt4x, { { "oversampling", (float) from } }),
                         with (kTapeAt4x, { { "oversampling", (float) to } }));
            const int before = s.switched.latency();
            const int latency = reportedLatencyAt (to);
            s.request();
            s.run (16 * kBlock);
            s.expectFadeOutSwitchFadeIn();

            // Told once, after the message thread has run; nothing more comes later.
            EXPECT_EQ (s.switched.latency(), before);
            pumpMessagesFor (40);
            EXPECT_EQ (s.listener.reports, reportsFor (before, latency));
            s.run (4 * kBlock);
            pumpMessagesFor (40);
            EXPECT_EQ (s.listener.reports, reportsFor (before, latency));
            EXPECT_EQ (s.switched.latency(), latency);
        }
}

// Withdrawn after two chunks of the fade-out: the share climbs back from where
// it was, and the old model and oversampling carry on.
TEST (SwitchFade, WithdrawnRequestReversesTheFadeWithoutSwitching)
{
    SwitchRun s (kTapeAt4x, with (kTapeAt4x, { { "type", 0.0f }, { "oversampling", 2.0f } }));
    s.request();
    s.run (2 * kBlock);
    s.request (kTapeAt4x);
    s.run (10 * kBlock);

    s.expectShare ([] (int k) {
        constexpr int withdrawnAt = 2 * kBlock;
        const float lowest = 1.0f - (float) withdrawnAt / kFadeSamples;
        return k < withdrawnAt ? 1.0f - (float) (k + 1) / kFadeSamples
                               : juce::jmin (1.0f, lowest + (float) (k - withdrawnAt + 1) / kFadeSamples);
    });

    pumpMessagesFor (40);
    EXPECT_TRUE (s.listener.reports.empty());
}

// With no wet share the output is the dry path through the host-rate filters
// alone: a model switch there and back leaves not a bit of it changed, so the
// switch keeps the tilt's and the DC blocker's state and the dry delay running.
TEST (SwitchFade, ModelSwitchLeavesTheHostRatePathRunning)
{
    const Settings dryTilted { { "type", 1.0f }, { "drive", 14.0f }, { "tone", 0.5f }, { "mix", 0.0f } };
    EngineHarness switched (dryTilted), steady (dryTilted);
    const auto input = toBuffer (noise (0.6f, 9600, 5), 2);
    auto heard = input, expected = input;

    for (auto* h : { &switched, &steady })
        h->prepare (48000.0, kBlock);

    switched.processInBlocks (heard, kBlock);
    steady.processInBlocks (expected, kBlock);

    for (const float type : { 2.0f, 1.0f })
    {
        auto more = toBuffer (noise (0.6f, 2400, (juce::int64) type), 2), same = more;
        switched.set ("type", type);
        switched.processInBlocks (more, kBlock);
        steady.processInBlocks (same, kBlock);
        EXPECT_TRUE (bitIdentical (more, same)) << "to type " << type;
    }
}

// A switch starts the model it switches to from silence, with the filter
// designs it had: switched away from Tape with its filters full of noise and
// back a second later, Tape answers a burst as an instance that only ever
// heard silence, although the burst starts as soon as the fade-in has ended.
TEST (SwitchFade, ModelSwitchedBackToStartsFromSilence)
{
    constexpr int kHistory = 4800, kAway = 48000, kReturn = 2 * kSwitchAt, kBurst = 2048;
    const Settings tape { { "type", 1.0f }, { "drive", 14.0f } };
    EngineHarness switched (tape), silent (tape);
    juce::AudioBuffer<float> heard (2, kHistory + kAway + kReturn + kBurst);
    heard.clear();
    const auto history = noise (0.8f, kHistory, 9), burst = noise (0.8f, kBurst, 41);

    for (int c = 0; c < 2; ++c)
    {
        std::copy (history.begin(), history.end(), heard.getWritePointer (c));
        std::copy (burst.begin(), burst.end(), heard.getWritePointer (c, kHistory + kAway + kReturn));
    }

    juce::AudioBuffer<float> expected (heard);
    expected.clear (0, kHistory);

    for (auto* h : { &switched, &silent })
        h->prepare (48000.0, kBlock);

    const auto play = [] (EngineHarness& h, juce::AudioBuffer<float>& audio, int from, int length) {
        for (int start = from; start < from + length; start += kBlock)
            h.process (audio, start, kBlock);
    };

    play (switched, heard, 0, kHistory);
    switched.set ("type", 2.0f);
    play (switched, heard, kHistory, kAway);
    switched.set ("type", 1.0f);
    play (switched, heard, kHistory + kAway, kReturn + kBurst);
    silent.processInBlocks (expected, kBlock);

    float largest = 0.0f;

    for (int c = 0; c < 2; ++c)
        for (int i = kHistory + kAway + kReturn; i < heard.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::fabs (heard.getSample (c, i) - expected.getSample (c, i)));

    EXPECT_LT (largest, 1e-5f);
}

// After an oversampling switch and a second of silence, an instance answers a
// burst as one prepared at the new choice does: the oversampler, the rates and
// every design that follows them (filters, DC blockers, the slew limit) and the
// dry delay, which the half-wet mix puts in the output, all come from the new choice.
TEST (OversamplingSwitch, SoundsAsAnInstancePreparedAtTheNewChoice)
{
    constexpr int kSilence = 48000, kBurst = 2048;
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
