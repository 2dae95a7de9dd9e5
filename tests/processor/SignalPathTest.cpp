#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "dsp/DcBlocker.h"
#include "support/EngineHarness.h"
#include "support/SignalGenerator.h"

using namespace emberline::test;

namespace
{
juce::AudioBuffer<float> stereoNoise (int numSamples, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    const auto left = noise (amplitude, numSamples, 11);
    const auto right = noise (amplitude, numSamples, 12);
    std::copy (left.begin(), left.end(), buffer.getWritePointer (0));
    std::copy (right.begin(), right.end(), buffer.getWritePointer (1));
    return buffer;
}
} // namespace

// The per-chunk redesigns of the tilt and of the dynamic filters depend on where
// chunks start, so identical output proves identical chunk boundaries: a long host
// block runs as chunks of the prepared size, whatever the host's split of the same
// samples, and a split with other boundaries is told apart.
TEST (SignalPath, LongHostBlockRunsAsChunksOf512_512_276)
{
    const auto input = stereoNoise (1300);
    auto render = [&] (const std::vector<int>& hostBlocks) {
        EngineHarness h;
        h.prepare (44100.0, 512);
        h.set ("tone", 1.0f);
        h.set ("drive", 20.0f);
        auto buffer = input;
        int start = 0;

        for (int length : hostBlocks)
        {
            h.process (buffer, start, length);
            start += length;
        }

        return buffer;
    };

    const auto whole = render ({ 1300 });

    for (const auto& split : std::vector<std::vector<int>> { { 512, 512, 276 }, { 1024, 276 }, { 512, 788 } })
        EXPECT_TRUE (bitIdentical (whole, render (split))) << split.size() << " blocks, the first " << split[0];

    for (const auto& split : std::vector<std::vector<int>> { { 500, 500, 300 }, { 276, 1024 }, { 512, 500, 288 } })
        EXPECT_FALSE (bitIdentical (whole, render (split))) << split.size() << " blocks, the first " << split[0];
}

namespace
{
// The level in dB the tilt gives at a frequency, read from the output at no wet
// share: the response to an impulse, once the filters' glide from flat has ended,
// over that of the 5 Hz DC blocker the dry path also runs through.
double tiltDbAt (float tone, double frequency, double sampleRate)
{
    constexpr int kLength = 1 << 16;
    EngineHarness h ({ { "tone", tone }, { "mix", 0.0f } });
    h.prepare (sampleRate, 512);
    const int settle = (int) (0.1 * sampleRate);
    juce::AudioBuffer<float> audio (2, settle + kLength);
    audio.clear();
    audio.setSample (0, settle, 1.0f);
    h.processInBlocks (audio);

    const double R = 1.0 - 2.0 * juce::MathConstants<double>::pi * 5.0 / sampleRate;
    const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * frequency / sampleRate);
    const double dcBlocker = std::abs ((1.0 - z1) / (1.0 - R * z1));
    std::complex<double> response;
    std::complex<double> turn (1.0, 0.0);

    for (int n = 0; n < kLength; ++n, turn *= z1)
        response += (double) audio.getSample (0, settle + n) * turn;

    return 20.0 * std::log10 (std::abs (response) / dcBlocker);
}
} // namespace

// Tone +1 takes 4 dB off the lows and adds 4 dB to the highs, the two shelves
// meeting at 0 dB around 700 Hz; tone -1 the other way; tone 0 is flat.
TEST (SignalPath, ToneTiltsTheOutput)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const double top = 0.5 * rate;
        EXPECT_NEAR (tiltDbAt (1.0f, 1.0, rate), -4.0, 1e-3);
        EXPECT_NEAR (tiltDbAt (1.0f, 700.0, rate), 0.0, 1e-3);
        EXPECT_NEAR (tiltDbAt (1.0f, top, rate), 4.0, 1e-3);
        EXPECT_NEAR (tiltDbAt (-1.0f, 1.0, rate), 4.0, 1e-3);
        EXPECT_NEAR (tiltDbAt (-1.0f, top, rate), -4.0, 1e-3);
        EXPECT_NEAR (tiltDbAt (-0.5f, top, rate), -2.0, 1e-3);

        for (double frequency : { 1.0, 20.0, 700.0, 15000.0, top })
            EXPECT_NEAR (tiltDbAt (0.0f, frequency, rate), 0.0, 1e-4) << frequency;
    }
}

// Ramps move only on samples a section actually filters: the idle model's
// filters keep their glide from flat for later. Switched to after a long
// silence, Tape answers a burst as an instance prepared at Tape does the same
// time after its start, both still inside the 20 ms glide.
TEST (SignalPath, RampsAdvanceOnlyOnProcessedSamples)
{
    constexpr int kBlock = 64, kBurst = 512;
    constexpr int kSwitchAfter = 320; // the 6 ms fade ends inside the fifth chunk; the switch is at the next
    constexpr int kBurstAfter = 384;  // after the 6 ms fade-in, inside the glide
    const auto burst = stereoNoise (kBurst);
    const auto answer = [&] (EngineHarness& h, int burstAt) {
        juce::AudioBuffer<float> audio (2, burstAt + kBurst);
        audio.clear();

        for (int c = 0; c < 2; ++c)
            audio.copyFrom (c, burstAt, burst, c, 0, kBurst);

        h.processInBlocks (audio, kBlock);
        juce::AudioBuffer<float> out (2, kBurst);

        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, 0, audio, c, burstAt, kBurst);

        return out;
    };

    EngineHarness switched ({ { "type", 0.0f }, { "drive", 12.0f } });
    switched.prepare (48000.0, kBlock);
    juce::AudioBuffer<float> silence (2, 9600);
    silence.clear();
    switched.processInBlocks (silence, kBlock);
    switched.set ("type", 1.0f);
    const auto afterSwitch = answer (switched, kSwitchAfter + kBurstAfter);

    EngineHarness tape ({ { "type", 1.0f }, { "drive", 12.0f } });
    tape.prepare (48000.0, kBlock);
    const auto fromStart = answer (tape, kBurstAfter);

    // The tilt at tone 0 is flat to rounding, whether gliding or not.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBurst; ++i)
            ASSERT_NEAR (afterSwitch.getSample (c, i), fromStart.getSample (c, i), 1e-6f) << c << ", " << i;
}

// A mono stretch leaves the second channel as it was: back in stereo, that
// channel sounds as in an instance that never played mono, filter glides from
// flat included, while the first channel carries the stretch's history.
TEST (SignalPath, MonoLeavesTheSecondChannelStateUntouched)
{
    for (int type = 0; type < kNumModelTypes; ++type)
    {
        SCOPED_TRACE (type);
        const std::map<std::string, float> settings { { "type", (float) type }, { "drive", 18.0f }, { "tone", 0.4f } };
        EngineHarness afterMono (settings), stereoOnly (settings);
        afterMono.prepare (48000.0, 256);
        stereoOnly.prepare (48000.0, 256);

        auto mono = toBuffer (noise (0.7f, 2048), 1);
        afterMono.processInBlocks (mono);
        EXPECT_TRUE (allFinite (mono));

        auto stereo = stereoNoise (2048), reference = stereo;
        afterMono.processInBlocks (stereo);
        stereoOnly.processInBlocks (reference);

        EXPECT_EQ (std::memcmp (stereo.getReadPointer (1), reference.getReadPointer (1), 2048 * sizeof (float)), 0);
        EXPECT_NE (std::memcmp (stereo.getReadPointer (0), reference.getReadPointer (0), 2048 * sizeof (float)), 0);
    }
}

// The same after stereo: the second channel of the stereo stretch after a mono
// one goes on from the stereo stretch before it, at every factor (the
// oversampler's inner stages included, which have memory of their own).
TEST (SignalPath, MonoBetweenStereoStretchesLeavesTheSecondChannelWhereItWas)
{
    for (int type = 0; type < kNumModelTypes; ++type)
        for (int oversampling = 0; oversampling < 3; ++oversampling)
        {
            SCOPED_TRACE (std::to_string (type) + ", oversampling " + std::to_string (oversampling));
            const std::map<std::string, float> settings {
                { "type", (float) type }, { "drive", 18.0f }, { "tone", 0.4f }, { "oversampling", (float) oversampling }
            };
            EngineHarness withMono (settings), stereoOnly (settings);
            withMono.prepare (48000.0, 256);
            stereoOnly.prepare (48000.0, 256);

            auto before = stereoNoise (1000), beforeReference = before;
            withMono.processInBlocks (before);
            stereoOnly.processInBlocks (beforeReference);

            auto mono = toBuffer (noise (0.7f, 1500, 5), 1);
            withMono.processInBlocks (mono);

            auto after = stereoNoise (1200, 0.3f), afterReference = after;
            withMono.processInBlocks (after);
            stereoOnly.processInBlocks (afterReference);

            EXPECT_EQ (std::memcmp (after.getReadPointer (1), afterReference.getReadPointer (1), 1200 * sizeof (float)),
                       0);
        }
}

TEST (SignalPath, ChannelsBeyondTheSecondAreLeftAsTheHostGaveThem)
{
    EngineHarness h ({ { "drive", 15.0f }, { "type", 1.0f } });
    h.prepare (48000.0, 512);
    EngineHarness reference ({ { "drive", 15.0f }, { "type", 1.0f } });
    reference.prepare (48000.0, 512);

    const auto stereo = stereoNoise (1500);
    juce::AudioBuffer<float> three (3, 1500);
    three.copyFrom (0, 0, stereo, 0, 0, 1500);
    three.copyFrom (1, 0, stereo, 1, 0, 1500);
    const auto extra = noise (3.0f, 1500, 77);
    std::copy (extra.begin(), extra.end(), three.getWritePointer (2));
    three.setSample (2, 100, std::numeric_limits<float>::quiet_NaN());
    const auto thirdBefore = std::vector<float> (three.getReadPointer (2), three.getReadPointer (2) + 1500);

    auto expected = stereo;
    h.processInBlocks (three, 700);
    reference.processInBlocks (expected, 700);

    EXPECT_EQ (std::memcmp (three.getReadPointer (2), thirdBefore.data(), 1500 * sizeof (float)), 0);

    juce::AudioBuffer<float> firstTwo (three.getArrayOfWritePointers(), 2, 0, 1500);
    EXPECT_TRUE (bitIdentical (firstTwo, expected));
}

// With the wet share at 0 the output is the input delayed by the latency, times
// the output gain, through the (flat) tilt and the 5 Hz DC blocker.
TEST (SignalPath, MixZeroIsTheInputDelayedByTheLatency)
{
    for (int oversampling = 0; oversampling < 3; ++oversampling)
        for (float outputDb : { 0.0f, -6.0f, 5.5f })
        {
            EngineHarness h ({ { "mix", 0.0f },
                               { "drive", 25.0f },
                               { "type", 3.0f },
                               { "oversampling", (float) oversampling },
                               { "output", outputDb } });
            h.prepare (48000.0, 256);
            const int latency = h.latency();
            EXPECT_EQ (latency, h.processor.getLatencySamples());
            EXPECT_GT (latency, 0);

            const auto input = stereoNoise (4000);
            auto output = input;
            h.processInBlocks (output, 300);

            const float g = juce::Decibels::decibelsToGain (outputDb);
            const double R = 1.0 - 2.0 * juce::MathConstants<double>::pi * 5.0 / 48000.0;

            for (int c = 0; c < 2; ++c)
            {
                DcBlocker dc;

                for (int i = 0; i < 4000; ++i)
                {
                    const float delayed = i >= latency ? input.getSample (c, i - latency) : 0.0f;
                    const float expected = dc.process (delayed * g, R);
                    ASSERT_NEAR (output.getSample (c, i), expected, 1e-6f)
                        << "oversampling " << oversampling << ", output " << outputDb << " dB, channel " << c
                        << ", sample " << i << ", latency " << latency;
                }
            }
        }
}

TEST (SignalPath, BypassConvergesToTheDelayedInput)
{
    EngineHarness h ({ { "type", 1.0f }, { "drive", 20.0f }, { "tone", 0.5f }, { "output", 6.0f }, { "mix", 0.7f } });
    h.prepare (48000.0, 512);
    const int latency = h.latency();
    const auto input = stereoNoise (48000);
    auto output = input;

    h.process (output, 0, 4800);
    h.set ("bypass", 1.0f);
    h.processInBlocks (output, 512, 4800);

    // The processed share decays with a 5 ms time constant.
    for (int i = 4800 + 4800; i < 48000; ++i)
        for (int c = 0; c < 2; ++c)
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i - latency), 1e-6f) << i;

    // A crossfade, not a jump: one time constant in, about a third of the effect remains.
    // The output is effect x share + dry x (1 - share): the share, read against an
    // engaged twin, at the sample where the two differ most in the last few.
    EngineHarness fade ({ { "type", 1.0f }, { "drive", 20.0f } }), engaged ({ { "type", 1.0f }, { "drive", 20.0f } });
    const auto noise = stereoNoise (240);
    auto faded = noise, effect = noise;
    fade.prepare (48000.0, 240);
    engaged.prepare (48000.0, 240);
    fade.set ("bypass", 1.0f);
    fade.process (faded);
    engaged.process (effect);

    const int delay = fade.latency();
    int at = 230;

    for (int i = 230; i < 240; ++i)
        if (std::fabs (effect.getSample (0, i) - noise.getSample (0, i - delay))
            > std::fabs (effect.getSample (0, at) - noise.getSample (0, at - delay)))
            at = i;

    const float dry = noise.getSample (0, at - delay);
    const float share = (faded.getSample (0, at) - dry) / (effect.getSample (0, at) - dry);
    ASSERT_GT (std::fabs (effect.getSample (0, at) - dry), 0.01f);
    EXPECT_NEAR (share, std::exp (-(float) (at + 1) / 240.0f), 2e-3f);
}

TEST (SignalPath, PreparedWhileBypassedStartsFullyBypassed)
{
    EngineHarness h ({ { "bypass", 1.0f }, { "drive", 30.0f }, { "output", 12.0f }, { "tone", -1.0f } });
    h.prepare (44100.0, 128);
    const int latency = h.latency();
    const auto input = stereoNoise (2000);
    auto output = input;
    h.processInBlocks (output);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ (output.getSample (c, i), i >= latency ? input.getSample (c, i - latency) : 0.0f) << i;
}

TEST (SignalPath, RawParameterValuesAreTruncatedAndClamped)
{
    const struct
    {
        const char* id;
        float raw;
        int expected;
    } cases[] = {
        { "type", 3.9f, 3 },         { "type", -0.5f, 0 },         { "type", 1.99f, 1 },        { "type", 7.0f, 3 },
        { "oversampling", 5.0f, 2 }, { "oversampling", -3.0f, 0 }, { "oversampling", 1.7f, 1 },
    };

    // The same output, switch and fades included, as the whole index it stands for.
    const auto sameOutput = [] (const char* id, float raw, float meant) {
        EngineHarness given ({ { "drive", 12.0f } }), whole ({ { "drive", 12.0f } });
        const auto input = stereoNoise (2400);
        auto givenOutput = input, wholeOutput = input;

        for (auto* h : { &given, &whole })
            h->prepare (48000.0, 64);

        given.setRaw (id, raw);
        whole.setRaw (id, meant);
        given.processInBlocks (givenOutput);
        whole.processInBlocks (wholeOutput);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                if (givenOutput.getSample (c, i) != wholeOutput.getSample (c, i))
                    return false;

        return true;
    };

    for (const auto& c : cases)
        EXPECT_TRUE (sameOutput (c.id, c.raw, (float) c.expected)) << c.id << " = " << c.raw;

    for (float raw : { 0.5f, 0.4999f, 1.0f, 0.0f })
        EXPECT_TRUE (sameOutput ("bypass", raw, raw >= 0.5f ? 1.0f : 0.0f)) << "bypass = " << raw;
}

TEST (SignalPath, MetersHoldTheLargestMagnitudeUntilExchanged)
{
    EngineHarness h ({ { "drive", 6.0f } });
    h.prepare (48000.0, 512);

    auto loud = toBuffer (sine (1000.0, 48000.0, 0.8f, 1024), 2);
    loud.setSample (1, 700, -1.5f);
    h.process (loud);
    EXPECT_FLOAT_EQ (h.processor.meterPeakIn.load(), 1.5f);

    const float firstOut = h.processor.meterPeakOut.load();
    EXPECT_FLOAT_EQ (firstOut, loud.getMagnitude (0, 1024));
    EXPECT_GT (firstOut, 0.1f);

    // A quieter block keeps the peaks of the louder one.
    auto quiet = toBuffer (sine (1000.0, 48000.0, 0.3f, 1024), 2);
    h.process (quiet);
    EXPECT_FLOAT_EQ (h.processor.meterPeakIn.load(), 1.5f);
    EXPECT_EQ (h.processor.meterPeakOut.load(), firstOut);

    // The editor's exchange restarts them from the next block.
    EXPECT_FLOAT_EQ (h.processor.meterPeakIn.exchange (0.0f), 1.5f);
    h.processor.meterPeakOut.exchange (0.0f);
    auto next = toBuffer (sine (1000.0, 48000.0, 0.3f, 1024), 2);
    h.process (next);
    EXPECT_NEAR (h.processor.meterPeakIn.load(), 0.3f, 1e-4f);
    EXPECT_FLOAT_EQ (h.processor.meterPeakOut.load(), next.getMagnitude (0, 1024));
}

TEST (SignalPath, EmptyBlocksAndUnpreparedCallsChangeNothing)
{
    EngineHarness h;
    h.prepare (48000.0, 512);
    h.processor.meterPeakIn = 0.25f;
    h.processor.meterPeakOut = 0.125f;

    juce::AudioBuffer<float> noSamples (2, 0);
    h.process (noSamples);
    juce::AudioBuffer<float> noChannels (0, 64);
    h.process (noChannels);
    EXPECT_EQ (h.processor.meterPeakIn.load(), 0.25f);
    EXPECT_EQ (h.processor.meterPeakOut.load(), 0.125f);

    EngineHarness unprepared;
    const auto input = stereoNoise (600, 2.0f);
    auto buffer = input;
    unprepared.process (buffer);
    EXPECT_TRUE (bitIdentical (buffer, input));
    EXPECT_EQ (unprepared.processor.meterPeakIn.load(), 0.0f);
    EXPECT_EQ (unprepared.processor.meterPeakOut.load(), 0.0f);
}

// A broken host sample counts as silence for the whole path, so nothing is poisoned.
TEST (SignalPath, NonFiniteInputIsTreatedAsSilence)
{
    for (int type = 0; type < 4; ++type)
    {
        EngineHarness h ({ { "type", (float) type }, { "drive", 20.0f }, { "tone", 0.3f }, { "mix", 0.6f } });
        EngineHarness reference ({ { "type", (float) type }, { "drive", 20.0f }, { "tone", 0.3f }, { "mix", 0.6f } });
        h.prepare (48000.0, 256);
        reference.prepare (48000.0, 256);

        auto broken = toBuffer (sine (440.0, 48000.0, 0.5f, 4096), 2);
        auto clean = broken;
        const int positions[] = { 300, 301, 480 };
        const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() };

        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 2; ++c)
            {
                broken.setSample (c, positions[k], values[k]);
                clean.setSample (c, positions[k], 0.0f);
            }

        h.processInBlocks (broken);
        reference.processInBlocks (clean);

        EXPECT_TRUE (allFinite (broken)) << "type " << type;
        EXPECT_TRUE (bitIdentical (broken, clean)) << "type " << type;

        const float meter = h.processor.meterPeakIn.load();
        EXPECT_TRUE (std::isfinite (meter));
        EXPECT_GE (meter, 1.0f);
    }
}

namespace
{
struct LevelCase
{
    int type;
    int oversampling;
    float tubeHarm;
};

std::vector<LevelCase> everyModelAndFactor()
{
    std::vector<LevelCase> cases;

    for (int type = 0; type < 4; ++type)
        for (int oversampling = 0; oversampling < 3; ++oversampling)
            cases.push_back ({ type, oversampling, 1.0f });

    cases.push_back ({ 0, 1, 0.0f });
    cases.push_back ({ 0, 1, 0.5f });
    return cases;
}
} // namespace

// At 0 dB of drive the compensation gives quiet signals unity gain.
TEST (SignalPath, QuietSineKeepsItsLevelAtZeroDrive)
{
    const double sr = 48000.0;
    const auto input = sine (1000.0, sr, 0.01f, 36000); // -40 dBFS

    for (const auto& c : everyModelAndFactor())
    {
        EngineHarness h ({ { "type", (float) c.type },
                           { "oversampling", (float) c.oversampling },
                           { "tubeHarm", c.tubeHarm },
                           { "drive", 0.0f } });
        h.prepare (sr, 512);
        auto buffer = toBuffer (input, 2);
        h.processInBlocks (buffer);

        // After half a second, over a whole number of periods.
        const double in = rms (input.data() + 24000, 12000);
        const double out = rms (buffer.getReadPointer (0) + 24000, 12000);
        EXPECT_NEAR (20.0 * std::log10 (out / in), 0.0, 0.3)
            << "type " << c.type << ", oversampling " << c.oversampling << ", tubeHarm " << c.tubeHarm;
    }
}

namespace
{
// Peak the oversampler alone makes of the loudest wet signal there can be, a
// full-scale square wave at the oversampled rate: its half-band filters ring.
float bareSquarePeak (int stages, double frequency, double sampleRate)
{
    juce::dsp::Oversampling<float> os (2, (size_t) stages, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR,
                                       true, true);
    os.initProcessing (512);
    const int factor = 1 << stages;
    juce::AudioBuffer<float> buffer (2, 512);
    float result = 0.0f;
    long n = 0;

    for (int b = 0; b < 100; ++b)
    {
        buffer.clear();
        juce::dsp::AudioBlock<float> block (buffer);
        auto up = os.processSamplesUp (block);

        for (size_t i = 0; i < up.getNumSamples(); ++i, ++n)
        {
            const float x = std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) n
                                      / (sampleRate * factor))
                                    >= 0.0
                                ? 1.0f
                                : -1.0f;
            up.setSample (0, (int) i, x);
            up.setSample (1, (int) i, x);
        }

        os.processSamplesDown (block);
        result = std::max (result, buffer.getMagnitude (0, 0, 512));
    }

    return result;
}
} // namespace

// The safety clipper holds the wet signal within full scale at the oversampled
// rate; what comes out may only ring about as much as the oversampler makes a
// full-scale square ring (a little more is left for the DC blockers' tilt on
// low notes and for asymmetric waves).
TEST (SignalPath, FullScaleSineAtFullDriveOnlyRingsLikeTheOversampler)
{
    const double sr = 48000.0;
    float worst = 0.0f;

    for (double frequency : { 100.0, 1000.0, 5000.0 })
        for (int oversampling = 0; oversampling < 3; ++oversampling)
        {
            const float bound = bareSquarePeak (oversampling + 1, frequency, sr) + 0.1f;

            for (const auto& c : everyModelAndFactor())
            {
                if (c.oversampling != oversampling)
                    continue;

                EngineHarness h ({ { "type", (float) c.type },
                                   { "oversampling", (float) c.oversampling },
                                   { "tubeHarm", c.tubeHarm },
                                   { "drive", 30.0f } });
                h.prepare (sr, 512);
                auto buffer = toBuffer (sine (frequency, sr, 1.0f, 24000), 2);
                h.processInBlocks (buffer);
                const float p = buffer.getMagnitude (0, 24000);
                worst = std::max (worst, p);

                EXPECT_LE (p, bound) << "type " << c.type << ", oversampling " << c.oversampling << ", " << frequency
                                     << " Hz";
                EXPECT_GT (buffer.getMagnitude (0, 12000, 12000), 0.5f);
            }
        }

    RecordProperty ("worstPeak", std::to_string (worst));
}
