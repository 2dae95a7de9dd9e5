#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "ProcessorTestSupport.h"
#include "dsp/DcBlocker.h"
#include "support/ReportedLatency.h"
#include "support/SignalGenerator.h"

using namespace emberline::test;

namespace
{
// The latency the framework's oversampler reports for a number of two-times stages, rounded.
int frameworkLatency (int stages)
{
    juce::dsp::Oversampling<float> oversampler (2, (size_t) stages,
                                                juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    oversampler.initProcessing (64);
    return juce::roundToInt (oversampler.getLatencyInSamples());
}

// Holds the processor's callback lock on another thread, as a long audio callback
// would. It gives up after a few seconds, so a message thread that spins on the
// lock shows as a failure instead of a hang.
class CallbackLockHolder
{
public:
    explicit CallbackLockHolder (const juce::CriticalSection& lockToHold)
        : thread ([this, &lockToHold] {
              const juce::ScopedLock sl (lockToHold);
              std::unique_lock<std::mutex> guard (mutex);
              held = true;
              changed.notify_all();
              gaveUp = ! changed.wait_for (guard, std::chrono::seconds (3), [this] { return released; });
          })
    {
        std::unique_lock<std::mutex> guard (mutex);
        changed.wait (guard, [this] { return held; });
    }

    ~CallbackLockHolder() { release(); }

    void release()
    {
        {
            const std::lock_guard<std::mutex> guard (mutex);
            released = true;
        }

        changed.notify_all();

        if (thread.joinable())
            thread.join();
    }

    bool gaveUp = false;

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    std::thread thread;
};
} // namespace

namespace
{
// The output of a processor for the audio, in host blocks of the given size.
juce::AudioBuffer<float> steadyOutput (SaturatorProcessor& p, const juce::AudioBuffer<float>& input, int hostBlock)
{
    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < output.getNumSamples(); start += hostBlock)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        juce::jmin (hostBlock, output.getNumSamples() - start));
        p.processBlock (block, midi);
    }

    return output;
}

// Asks for another oversampling choice and plays silence until the switch has
// happened (6 ms out, the switch, 6 ms in), without running the message loop.
void switchOversampling (SaturatorProcessor& p, int choice)
{
    setPlain (p, "oversampling", (float) choice);
    juce::AudioBuffer<float> silence (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 8; ++block)
    {
        silence.clear();
        p.processBlock (silence, midi);
    }
}
} // namespace

// A host block of 37 samples after preparing for none runs as 37 chunks of one
// sample, which give what one chunk of 37 gives, to the rounding of the fast
// forms' run lengths.
TEST (Preparation, BlockSizeOfZeroOrLessPreparesForSingleSamples)
{
    juce::AudioBuffer<float> input (2, 37 * 8);
    fillWithSine (input);
    SaturatorProcessor usual;
    usual.prepareToPlay (48000.0, 64);
    const auto expected = steadyOutput (usual, input, 37);

    for (int blockSize : { 0, -7 })
    {
        SCOPED_TRACE (blockSize);
        SaturatorProcessor p;
        p.prepareToPlay (48000.0, blockSize);
        const auto output = steadyOutput (p, input, 37);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (c, i), expected.getSample (c, i), 1e-6f) << c << " " << i;
    }
}

TEST (Preparation, ReportsTheFrameworkLatencyOfTheChosenOversampler)
{
    // With JUCE 7.0.5 the framework's half-band IIR designs give these.
    const int expected[] = { 4, 6, 6 };

    for (int index = 0; index < 3; ++index)
    {
        SCOPED_TRACE (index);
        SaturatorProcessor p;
        setPlain (p, "oversampling", (float) index);
        setPlain (p, "bypass", 1.0f);

        p.prepareToPlay (44100.0, 256);

        EXPECT_EQ (p.getLatencySamples(), frameworkLatency (index + 1));
        EXPECT_EQ (p.getLatencySamples(), expected[index]);

        // The dry path is delayed by exactly what is reported.
        juce::AudioBuffer<float> input (2, 512);
        fillWithSine (input);
        const auto output = steadyOutput (p, input, 256);
        const int latency = p.getLatencySamples();

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (c, i), i >= latency ? input.getSample (c, i - latency) : 0.0f) << i;
    }
}

namespace
{
// A processor at the settings, prepared at the rate for blocks of 256.
std::unique_ptr<SaturatorProcessor> preparedAt (double rate, const std::vector<std::pair<const char*, float>>& settings)
{
    auto p = std::make_unique<SaturatorProcessor>();

    for (const auto& [id, value] : settings)
        setPlain (*p, id, value);

    p->prepareToPlay (rate, 256);
    return p;
}

// The share of `moving` between `from` (share 0) and `to` (share 1), read at the
// sample of [first, last) where `from` and `to` differ most.
float shareBetween (const juce::AudioBuffer<float>& from, const juce::AudioBuffer<float>& to,
                    const juce::AudioBuffer<float>& moving, int first, int last, int& at)
{
    at = first;

    for (int i = first; i < last; ++i)
        if (std::fabs (to.getSample (0, i) - from.getSample (0, i))
            > std::fabs (to.getSample (0, at) - from.getSample (0, at)))
            at = i;

    return (moving.getSample (0, at) - from.getSample (0, at)) / (to.getSample (0, at) - from.getSample (0, at));
}
} // namespace

// The times the design gives in seconds hold at every host rate and
// oversampling choice: the 5 Hz output and 10 Hz model DC blockers, the 5 ms
// bypass crossfade and the 6 ms switch fade.
TEST (Preparation, RateDependentTimesHoldAtEveryRate)
{
    struct Case
    {
        double rate;
        int oversampling;
    };

    const double twoPi = 2.0 * juce::MathConstants<double>::pi;

    for (const auto& c : { Case { 44100.0, 1 }, Case { 48000.0, 0 }, Case { 96000.0, 2 } })
    {
        SCOPED_TRACE (c.rate);
        const float os = (float) c.oversampling;
        const int length = (int) (0.1 * c.rate);
        const auto source = noise (0.5f, length, 77);
        const auto input = toBuffer (source, 2);

        // The dry path alone: the input delayed by the latency, through the 5 Hz blocker.
        {
            auto p = preparedAt (c.rate, { { "mix", 0.0f }, { "drive", 20.0f }, { "oversampling", os } });
            const int latency = p->getLatencySamples();
            EXPECT_EQ (latency, reportedLatencyAt (c.oversampling));
            const auto output = steadyOutput (*p, input, 256);
            DcBlocker dc;

            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (output.getSample (0, i),
                             dc.process (i >= latency ? source[(size_t) (i - latency)] : 0.0f,
                                         1.0 - twoPi * 5.0 / c.rate),
                             1e-6f)
                    << i;
        }

        // A small constant through the static Transistor curve: what is left of it
        // is the step response of the 10 Hz blocker at the oversampled rate and
        // the 5 Hz one at the host rate in series, (a e^-at - b e^-bt) / (a - b).
        {
            auto p = preparedAt (c.rate, { { "type", 3.0f }, { "oversampling", os } });
            const int latency = p->getLatencySamples();
            juce::AudioBuffer<float> step (2, length);

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (step.getWritePointer (ch), 0.05f, length);

            const auto output = steadyOutput (*p, step, 256);
            const double a = twoPi * 10.0, b = twoPi * 5.0;
            const auto left = [&] (double seconds) {
                return (a * std::exp (-a * seconds) - b * std::exp (-b * seconds)) / (a - b);
            };
            const auto at = [&] (double seconds) {
                return (double) output.getSample (0, latency + (int) std::lround (seconds * c.rate));
            };
            EXPECT_NEAR (at (0.06) / at (0.005), left (0.06) / left (0.005), 0.01);
            EXPECT_NEAR (at (0.03) / at (0.005), left (0.03) / left (0.005), 0.01);
        }

        const std::vector<std::pair<const char*, float>> effect { { "type", 1.0f },
                                                                  { "drive", 20.0f },
                                                                  { "oversampling", os } };
        auto engaged = preparedAt (c.rate, effect);
        const auto processed = steadyOutput (*engaged, input, 256);
        auto dryOnly = effect;
        dryOnly.push_back ({ "mix", 0.0f });
        auto dryInstance = preparedAt (c.rate, dryOnly);
        const auto dry = steadyOutput (*dryInstance, input, 256);
        const int latency = engaged->getLatencySamples();

        // Bypass from the first block: one time constant in, about a third of the effect remains.
        {
            auto p = preparedAt (c.rate, effect);
            setPlain (*p, "bypass", 1.0f);
            auto delayed = input;
            delayed.clear();

            for (int ch = 0; ch < 2; ++ch)
                delayed.copyFrom (ch, latency, input, ch, 0, length - latency);

            const auto output = steadyOutput (*p, input, 256);
            const int timeConstant = (int) std::lround (0.005 * c.rate);
            int sample = 0;
            const float share = shareBetween (delayed, processed, output, timeConstant - 10, timeConstant, sample);
            EXPECT_NEAR (share, std::exp (-(float) (sample + 1) / (0.005f * (float) c.rate)), 2e-3f);
        }

        // A model switch: the processed share falls by one step per sample, to none after 6 ms.
        {
            auto p = preparedAt (c.rate, effect);
            setPlain (*p, "type", 2.0f);
            const auto output = steadyOutput (*p, input, 256);
            const int halfWay = (int) std::lround (0.003 * c.rate);
            int sample = 0;
            const float share = shareBetween (dry, processed, output, halfWay - 10, halfWay, sample);
            EXPECT_NEAR (share, 1.0f - (float) (sample + 1) / (0.006f * (float) c.rate), 2e-3f);
        }
    }
}

TEST (Preparation, RateOutsideTheDesignRangeIsServedAsTheNearestInside)
{
    // Below about 16 Hz the 5 Hz output DC blocker's pole would pass -1; at 0 Hz the
    // fade and crossfade steps would divide by zero.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double hostRate;
        double servedRate;
    };

    for (const auto& c :
         { Case { 0.0, 8000.0 }, Case { 1.0, 8000.0 }, Case { 15.0, 8000.0 }, Case { 7999.0, 8000.0 },
           Case { -48000.0, 8000.0 }, Case { nan, 8000.0 }, Case { -inf, 8000.0 }, Case { 8000.0, 8000.0 },
           Case { 768000.0, 768000.0 }, Case { 1.0e12, 768000.0 }, Case { inf, 768000.0 } })
    {
        SCOPED_TRACE (c.hostRate);
        SaturatorProcessor p, served;

        for (auto* instance : { &p, &served })
        {
            setPlain (*instance, "drive", 30.0f);
            setPlain (*instance, "tone", 1.0f);
        }

        p.prepareToPlay (c.hostRate, 256);
        served.prepareToPlay (c.servedRate, 256);

        // A full-scale square with a bypass toggle half-way, so both fades run.
        juce::AudioBuffer<float> buffer (2, 4096);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, (i / 16) % 2 == 0 ? 1.0f : -1.0f);

        auto servedBuffer = buffer;
        juce::MidiBuffer midi;

        for (auto [instance, audio] : { std::pair { &p, &buffer }, std::pair { &served, &servedBuffer } })
        {
            juce::AudioBuffer<float> first (audio->getArrayOfWritePointers(), 2, 0, 2048);
            juce::AudioBuffer<float> second (audio->getArrayOfWritePointers(), 2, 2048, 2048);
            instance->processBlock (first, midi);
            setPlain (*instance, "bypass", 1.0f);
            instance->processBlock (second, midi);
        }

        // Served as the nearest rate inside, sample for sample.
        EXPECT_TRUE (bitIdentical (buffer, servedBuffer));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << "channel " << ch << " sample " << i;

        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 4.0f);
    }
}

namespace
{
using Settings = std::vector<std::pair<const char*, float>>;

// A processor prepared at 48 kHz for chunks of 16 at the given settings, then
// given the changes before its first block: silence up to `burstAt`, then a
// burst of noise. Returns the output of the burst's samples. Silence leaves
// every signal state at rest, so two instances whose smoothed values and
// filter glides have all ended by the burst answer it sample for sample alike.
juce::AudioBuffer<float> burstResponse (const Settings& prepared, const Settings& changes, int burstAt)
{
    constexpr int kBurst = 2048;
    SaturatorProcessor p;

    for (const auto& [id, value] : prepared)
        setPlain (p, id, value);

    p.prepareToPlay (48000.0, 16);

    for (const auto& [id, value] : changes)
        setPlain (p, id, value);

    juce::AudioBuffer<float> input (2, burstAt + kBurst);
    input.clear();
    const auto burst = noise (0.7f, kBurst, 31);

    for (int c = 0; c < 2; ++c)
        std::copy (burst.begin(), burst.end(), input.getWritePointer (c, burstAt));

    const auto output = steadyOutput (p, input, 256);
    juce::AudioBuffer<float> response (2, kBurst);

    for (int c = 0; c < 2; ++c)
        response.copyFrom (c, 0, output, c, burstAt, kBurst);

    return response;
}
} // namespace

// Prepared at some settings, an instance plays at them from the start: a burst
// 21 ms in, inside every smoothed value's ramp but after the filters' 20 ms
// glide from flat, sounds as the same burst a second later.
TEST (Preparation, SmoothersStartAtTheParameterValues)
{
    for (float type : { 0.0f, 3.0f })
    {
        SCOPED_TRACE (type);
        const Settings settings { { "type", type },    { "drive", 14.0f }, { "tone", -0.3f },
                                  { "output", -6.0f }, { "mix", 0.4f },    { "tubeHarm", 0.7f } };
        EXPECT_TRUE (bitIdentical (burstResponse (settings, {}, 1008), burstResponse (settings, {}, 1008 + 48000)));
    }
}

// A change made while running takes 30 ms (drive, output, mix, tube harmonics)
// or 50 ms (tone, then the tilt's 20 ms glide to its last design): a burst
// just before that time still meets a moving value, one just after meets the
// instance prepared at the new value.
TEST (Preparation, ParameterChangesRampOverTheirTimes)
{
    struct Case
    {
        const char* id;
        float from, to;
        Settings others;
        int settledAt; // host samples after the change, at 48 kHz
    };

    const Settings transistor { { "type", 3.0f }, { "drive", 14.0f } };
    const Settings tube { { "type", 0.0f }, { "drive", 14.0f } };
    const Settings dryOnly { { "mix", 0.0f } };

    for (const auto& c :
         { Case { "drive", 14.0f, 20.0f, { { "type", 3.0f } }, 1440 }, Case { "output", -6.0f, 0.0f, dryOnly, 1440 },
           Case { "mix", 0.4f, 1.0f, transistor, 1440 }, Case { "tubeHarm", 0.7f, 0.2f, tube, 1440 },
           Case { "tone", 0.0f, -0.8f, dryOnly, 2400 + 960 } })
    {
        SCOPED_TRACE (c.id);
        auto before = c.others, after = c.others;
        before.push_back ({ c.id, c.from });
        after.push_back ({ c.id, c.to });
        const Settings change { { c.id, c.to } };

        const int settled = (c.settledAt + 15) / 16 * 16;
        EXPECT_TRUE (bitIdentical (burstResponse (before, change, settled), burstResponse (after, {}, settled)));
        EXPECT_FALSE (
            bitIdentical (burstResponse (before, change, settled - 16), burstResponse (after, {}, settled - 16)));
    }
}

// Re-prepared in the middle of a switch, an instance plays as a new one prepared
// with the same settings: nothing of the switch or the old signal carries over.
TEST (Preparation, RepreparingRebuildsAndReturnsToSteady)
{
    SaturatorProcessor p;
    setPlain (p, "type", 1.0f);
    p.prepareToPlay (44100.0, 512);

    // Leave the engine mid-switch with some signal state.
    setPlain (p, "type", 3.0f);
    setPlain (p, "oversampling", 2.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    fillWithSine (buffer);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    p.prepareToPlay (96000.0, 64);
    HostRecorder host (p);

    SaturatorProcessor fresh;
    setPlain (fresh, "type", 3.0f);
    setPlain (fresh, "oversampling", 2.0f);
    fresh.prepareToPlay (96000.0, 64);

    juce::AudioBuffer<float> input (2, 4096);
    fillWithSine (input, 64);
    EXPECT_TRUE (bitIdentical (steadyOutput (p, input, 64), steadyOutput (fresh, input, 64)));

    deliverMessages();
    EXPECT_EQ (p.getLatencySamples(), reportedLatencyAt (2));
    EXPECT_TRUE (host.latencyReports.empty());
    EXPECT_FLOAT_EQ (raw (p, "type"), 3.0f);
}

TEST (Preparation, SwitchLatencyReachesTheHost)
{
    SaturatorProcessor p;
    p.prepareToPlay (48000.0, 256);
    ASSERT_EQ (p.getLatencySamples(), reportedLatencyAt (1));
    HostRecorder host (p);

    switchOversampling (p, 0);
    EXPECT_EQ (p.getLatencySamples(), reportedLatencyAt (1)); // not before the message thread runs

    deliverMessages();

    EXPECT_EQ (p.getLatencySamples(), reportedLatencyAt (0));
    EXPECT_EQ (host.latencyReports, std::vector<int> { reportedLatencyAt (0) });
}

TEST (Preparation, LatencyBlockedByTheCallbackLockIsDeliveredLater)
{
    SaturatorProcessor p;
    p.prepareToPlay (48000.0, 256);
    const int latency2x = reportedLatencyAt (0);
    ASSERT_NE (latency2x, p.getLatencySamples());
    HostRecorder host (p);

    CallbackLockHolder audioCallback (p.getCallbackLock());
    switchOversampling (p, 0);

    // The message thread keeps retrying while the audio callback holds the lock.
    p.handleAsyncUpdate();
    deliverMessages (40);

    EXPECT_TRUE (host.latencyReports.empty());

    audioCallback.release();
    EXPECT_FALSE (audioCallback.gaveUp) << "the message thread spun on the callback lock";
    deliverMessages();

    EXPECT_EQ (p.getLatencySamples(), latency2x);
    EXPECT_EQ (host.latencyReports, std::vector<int> { latency2x });
    EXPECT_FALSE (p.isUpdatePending());
}

TEST (Preparation, NewerLatencyWinsOverOneHeldBack)
{
    SaturatorProcessor p;
    setPlain (p, "oversampling", 0.0f);
    p.prepareToPlay (48000.0, 256);
    const int latency2x = reportedLatencyAt (0);
    const int latency4x = reportedLatencyAt (1);
    ASSERT_NE (latency2x, latency4x);
    HostRecorder host (p);

    CallbackLockHolder audioCallback (p.getCallbackLock());
    switchOversampling (p, 1);
    p.handleAsyncUpdate(); // blocked: 4x latency held back

    switchOversampling (p, 0); // back to 2x before the host was told
    p.handleAsyncUpdate();
    audioCallback.release();
    deliverMessages();

    EXPECT_EQ (p.getLatencySamples(), latency2x);
    EXPECT_TRUE (host.latencyReports.empty()) << "the held-back 4x latency reached the host";
}

TEST (Preparation, PreparationDiscardsAPendingReport)
{
    SaturatorProcessor p;
    p.prepareToPlay (48000.0, 256);
    const int latency4x = p.getLatencySamples();
    ASSERT_NE (reportedLatencyAt (0), latency4x);

    switchOversampling (p, 0); // report of 2x handed over, not yet delivered
    setPlain (p, "oversampling", 1.0f);

    p.prepareToPlay (48000.0, 256); // back at 4x before the report arrived
    HostRecorder host (p);
    deliverMessages();

    EXPECT_EQ (p.getLatencySamples(), latency4x);
    EXPECT_TRUE (host.latencyReports.empty());
}

TEST (Preparation, DestroyingWithAPendingReportIsSafe)
{
    auto p = std::make_unique<SaturatorProcessor>();
    p->prepareToPlay (48000.0, 256);
    switchOversampling (*p, 0);
    p->triggerAsyncUpdate(); // as the latency poll would, just before the end

    p.reset();
    deliverMessages();
}
