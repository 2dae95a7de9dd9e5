// The processor's filters and redesign decisions, measured against the product's
// own figures: corners, shelf and peak gains, Tape's time constants and band,
// and when a drive or tone move redesigns the filters.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <string>

#include "dsp/SaturationModels.h"
#include "support/BiquadAnalysis.h"
#include "support/EngineHarness.h"
#include "support/ProcessorProbe.h"

using namespace emberline::test;

namespace
{
// Still reads the engine's state: these checks have no behaviour test yet.
SaturatorProcessorProbe probeOf (emberline::test::EngineHarness& h) { return { h.processor }; }

constexpr double kPi = 3.14159265358979323846;
constexpr double kLowPassCornerDb = -3.0103; // a Butterworth section at its corner

struct Configuration
{
    double rate;
    int oversampling;

    double oversampledRate() const { return rate * (2 << oversampling); }
};

const Configuration kConfigurations[] = { { 44100.0, 0 }, { 44100.0, 1 }, { 44100.0, 2 },
                                          { 48000.0, 0 }, { 48000.0, 1 }, { 48000.0, 2 } };

// A filter of one channel, its frequency (0 = DC, negative = half the filter's own
// rate) and the level it must have there.
struct Figure
{
    const char* description;
    RampedBiquad ChannelState::*filter;
    float driveDb;
    double frequency;
    double expectedDb;
    double toleranceDb;
};

// The channel state of an instance running the model at the drive, once every
// coefficient glide has ended.
ChannelState settled (int type, float driveDb, float tone, const Configuration& c)
{
    EngineHarness h ({ { "type", (float) type },
                       { "drive", driveDb },
                       { "tone", tone },
                       { "oversampling", (float) c.oversampling } });
    h.prepare (c.rate, 512);
    juce::AudioBuffer<float> silence (2, (int) (0.1 * c.rate));
    silence.clear();
    h.processInBlocks (silence);
    return probeOf (h).channelStates()[0];
}

void expectFigures (int type, const std::vector<Figure>& figures)
{
    for (const auto& c : kConfigurations)
    {
        for (const auto& figure : figures)
        {
            SCOPED_TRACE (std::string (figure.description) + " at " + std::to_string ((int) c.rate) + " Hz, "
                          + std::to_string (2 << c.oversampling) + "x");
            const auto state = settled (type, figure.driveDb, 0.0f, c);
            const double fs = c.oversampledRate();
            const double f = figure.frequency < 0.0 ? 0.5 * fs : figure.frequency;
            EXPECT_NEAR (magnitudeDbAt (current (state.*figure.filter), f, fs), figure.expectedDb, figure.toleranceDb);
        }
    }
}

constexpr double kNyquist = -1.0;
} // namespace

TEST (DocumentedFigures, Tube)
{
    expectFigures (indexOf (ModelType::Tube),
                   {
                       { "low-pass at its 20 kHz corner", &ChannelState::tubeLowPass, 8.0f, 20000.0, kLowPassCornerDb,
                         1e-4 },
                       { "low-pass flat in the band", &ChannelState::tubeLowPass, 8.0f, 1000.0, 0.0, 1e-3 },
                       { "40 Hz dip flat without drive", &ChannelState::tubeLowDip, 0.0f, 40.0, 0.0, 1e-6 },
                       { "40 Hz dip at half drive", &ChannelState::tubeLowDip, 15.0f, 40.0, -1.5, 1e-6 },
                       { "40 Hz dip at full drive", &ChannelState::tubeLowDip, 30.0f, 40.0, -3.0, 1e-6 },
                       { "dip gone by 2 kHz", &ChannelState::tubeLowDip, 30.0f, 2000.0, 0.0, 0.01 },
                   });
}

TEST (DocumentedFigures, Tape)
{
    expectFigures (
        indexOf (ModelType::Tape),
        {
            { "low peak of +0.8 dB at 75 Hz", &ChannelState::tapeLowPeak, 8.0f, 75.0, 0.8, 1e-6 },
            { "low peak gone by 5 kHz", &ChannelState::tapeLowPeak, 8.0f, 5000.0, 0.0, 0.01 },
            { "high boost halfway at its 3.5 kHz corner", &ChannelState::tapeHighBoost, 8.0f, 3500.0, 1.75, 1e-6 },
            { "high boost of +3.5 dB at the top", &ChannelState::tapeHighBoost, 8.0f, kNyquist, 3.5, 1e-6 },
            { "high boost flat at DC", &ChannelState::tapeHighBoost, 8.0f, 0.0, 0.0, 1e-6 },
            { "high cut halfway at its 3.5 kHz corner", &ChannelState::tapeHighCut, 8.0f, 3500.0, -1.75, 1e-6 },
            { "high cut of -3.5 dB at the top", &ChannelState::tapeHighCut, 8.0f, kNyquist, -3.5, 1e-6 },
            { "low-pass at 20 kHz without drive", &ChannelState::tapeLowPass, 0.0f, 20000.0, kLowPassCornerDb, 1e-4 },
            { "low-pass at 17 kHz at half drive", &ChannelState::tapeLowPass, 15.0f, 17000.0, kLowPassCornerDb, 1e-4 },
            { "low-pass at 14 kHz at full drive", &ChannelState::tapeLowPass, 30.0f, 14000.0, kLowPassCornerDb, 1e-4 },
        });

    // Tape's memory: envelope attack 0.5 ms, release 25 ms, lag a one-pole at 12 kHz.
    for (const auto& c : kConfigurations)
    {
        SCOPED_TRACE (std::to_string ((int) c.rate) + " Hz, " + std::to_string (2 << c.oversampling) + "x");
        const auto state = settled (indexOf (ModelType::Tape), 8.0f, 0.0f, c);
        const double fs = c.oversampledRate();
        const auto timeConstant = [fs] (float coeff) { return -1.0 / (fs * std::log (1.0 - (double) coeff)); };

        EXPECT_NEAR (timeConstant (state.tapeAttackCoeff), 0.0005, 0.0005 * 1e-4);
        EXPECT_NEAR (timeConstant (state.tapeReleaseCoeff), 0.025, 0.025 * 1e-3);
        EXPECT_NEAR (-std::log (1.0 - (double) state.tapeLagCoeff) * fs / (2.0 * kPi), 12000.0, 1.0);
    }

    // The backlash band: the follower trails the curve by 0.12 x drive x level^2
    // (level at most 1). Envelope and lag are held still so the band shows alone.
    const struct
    {
        float d, level, halfWidth;
    } bands[] = {
        { 1.0f, 1.0f, 0.12f }, { 0.5f, 1.0f, 0.06f }, { 1.0f, 0.5f, 0.03f }, { 1.0f, 2.0f, 0.12f }, { 0.0f, 1.0f, 0.0f }
    };

    for (const auto& band : bands)
    {
        SCOPED_TRACE ("d " + std::to_string (band.d) + ", level " + std::to_string (band.level));
        ChannelState s;
        s.tapeEnvelope = band.level;
        const float x = 0.8f;
        const float curve = TapeModel::curve (x);
        TapeModel::stage (s, x, 1.0f, band.d, 1.0f);
        EXPECT_NEAR (curve - s.tapeFollower, band.halfWidth, 1e-6f);
    }
}

TEST (DocumentedFigures, Transformer)
{
    expectFigures (
        indexOf (ModelType::Transformer),
        {
            { "low boost of +5 dB at DC", &ChannelState::transformerLowBoost, 8.0f, 0.0, 5.0, 1e-6 },
            { "low boost halfway at its 110 Hz corner", &ChannelState::transformerLowBoost, 8.0f, 110.0, 2.5, 1e-6 },
            { "low boost flat at the top", &ChannelState::transformerLowBoost, 8.0f, kNyquist, 0.0, 1e-6 },
            { "low cut of -5 dB at DC", &ChannelState::transformerLowCut, 8.0f, 0.0, -5.0, 1e-6 },
            { "low cut halfway at its 110 Hz corner", &ChannelState::transformerLowCut, 8.0f, 110.0, -2.5, 1e-6 },
        });
}

// The tilt at the host rate: two shelves turning over at 700 Hz, 4 dB each at full tone.
TEST (DocumentedFigures, Tilt)
{
    const struct
    {
        const char* description;
        RampedBiquad ChannelState::*filter;
        float tone;
        double frequency;
        double expectedDb;
    } figures[] = {
        { "low shelf at DC, tone +1", &ChannelState::tiltLow, 1.0f, 0.0, -4.0 },
        { "low shelf at 700 Hz, tone +1", &ChannelState::tiltLow, 1.0f, 700.0, -2.0 },
        { "low shelf at the top, tone +1", &ChannelState::tiltLow, 1.0f, kNyquist, 0.0 },
        { "high shelf at DC, tone +1", &ChannelState::tiltHigh, 1.0f, 0.0, 0.0 },
        { "high shelf at 700 Hz, tone +1", &ChannelState::tiltHigh, 1.0f, 700.0, 2.0 },
        { "high shelf at the top, tone +1", &ChannelState::tiltHigh, 1.0f, kNyquist, 4.0 },
        { "low shelf at 700 Hz, tone -0.5", &ChannelState::tiltLow, -0.5f, 700.0, 1.0 },
        { "high shelf at 700 Hz, tone -0.5", &ChannelState::tiltHigh, -0.5f, 700.0, -1.0 },
        { "low shelf at DC, tone -1", &ChannelState::tiltLow, -1.0f, 0.0, 4.0 },
        { "high shelf at the top, tone -1", &ChannelState::tiltHigh, -1.0f, kNyquist, -4.0 },
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& figure : figures)
        {
            SCOPED_TRACE (std::string (figure.description) + " at " + std::to_string ((int) rate) + " Hz");
            const auto state = settled (indexOf (ModelType::Tube), 8.0f, figure.tone, { rate, 1 });
            const double f = figure.frequency < 0.0 ? 0.5 * rate : figure.frequency;
            EXPECT_NEAR (magnitudeDbAt (current (state.*figure.filter), f, rate), figure.expectedDb, 1e-6);
        }
    }
}

// How many times a move of drive or tone redesigns its filters: never for a move
// under the threshold (0.001 of the normalised drive, 0.0001 of tone), once for one
// just over it, once per threshold's worth for a slow glide, and once per chunk
// for a sweep across the range.
TEST (DocumentedFigures, RedesignsPerMove)
{
    const struct
    {
        const char* description;
        const char* id;
        float from, to;
        int fewest, most;
    } moves[] = {
        { "tone by 0.00005", "tone", 0.2f, 0.20005f, 0, 0 },
        { "tone by 0.00009", "tone", 0.2f, 0.20009f, 0, 0 },
        { "tone by 0.00011", "tone", 0.2f, 0.20011f, 1, 1 },
        { "tone by 0.0002", "tone", 0.2f, 0.2002f, 1, 2 },
        { "tone by 0.00035, slowly", "tone", 0.2f, 0.20035f, 3, 3 },
        { "tone across the range", "tone", -0.5f, 0.5f, 37, 39 },
        { "drive by 0.029 dB", "drive", 10.0f, 10.029f, 0, 0 },
        { "drive by 0.031 dB", "drive", 10.0f, 10.031f, 1, 1 },
        { "drive by 0.1 dB, slowly", "drive", 10.0f, 10.1f, 3, 3 },
        { "drive across the range", "drive", 0.0f, 30.0f, 22, 24 },
    };

    // Host blocks of one chunk: at most one redesign of each kind per block.
    constexpr double rate = 48000.0;
    constexpr int chunk = 64;

    for (const auto& move : moves)
    {
        SCOPED_TRACE (move.description);
        const bool tone = std::string (move.id) == "tone";
        EngineHarness h;
        h.setRaw (move.id, move.from);
        h.prepare (rate, chunk);
        h.setRaw (move.id, move.to);

        const auto designed = [&] { return tone ? probeOf (h).lastTone() : probeOf (h).lastDynamicDrive(); };
        juce::AudioBuffer<float> block (2, chunk);
        int redesigns = 0;

        for (int done = 0; done < (int) (0.2 * rate); done += chunk)
        {
            const float before = designed();
            block.clear();
            h.process (block);
            redesigns += designed() != before ? 1 : 0;
        }

        EXPECT_GE (redesigns, move.fewest);
        EXPECT_LE (redesigns, move.most);

        // Whatever the count, the last design is for the value arrived at.
        const float arrived = tone ? move.to : move.to / 30.0f;
        const float threshold = tone ? 0.0001f : 0.001f;
        EXPECT_LT (std::fabs (designed() - arrived), threshold);
    }
}

// An oversampling switch designs the drive's filters afresh for the new rate, for the
// smoothed drive of that moment: at rest and in the middle of a drive glide.
TEST (DocumentedFigures, SwitchRedesignsForTheSmoothedDrive)
{
    constexpr double rate = 48000.0;

    {
        SCOPED_TRACE ("drive at rest, switched through the parameter");
        EngineHarness h ({ { "drive", 15.0f }, { "oversampling", 1.0f } });
        h.prepare (rate, 256);
        juce::AudioBuffer<float> silence (2, (int) (0.1 * rate));
        silence.clear();
        h.processInBlocks (silence);
        h.set ("oversampling", 2.0f);
        silence.clear();
        h.processInBlocks (silence);

        const double fs = 8.0 * rate;
        const auto& s = probeOf (h).channelStates()[0];
        EXPECT_NEAR (magnitudeDbAt (target (s.tapeLowPass), 17000.0, fs), kLowPassCornerDb, 1e-4);
        EXPECT_NEAR (magnitudeDbAt (target (s.tubeLowDip), 40.0, fs), -1.5, 1e-6);
        EXPECT_NEAR (magnitudeDbAt (current (s.tubeLowDip), 40.0, fs), -1.5, 1e-6);
    }

    {
        SCOPED_TRACE ("drive gliding from 0 to 30 dB, switched in the same block");
        EngineHarness h ({ { "drive", 0.0f }, { "oversampling", 1.0f } });
        h.prepare (rate, 64);
        h.set ("drive", 30.0f);
        h.set ("oversampling", 0.0f);
        juce::AudioBuffer<float> block (2, 64);

        // The 6 ms fade ends inside the fifth block; the switch opens the sixth.
        for (int i = 0; i < 5; ++i)
        {
            block.clear();
            h.process (block);
        }

        ASSERT_EQ (probeOf (h).oversamplingFactor(), 4);
        const float smoothed = probeOf (h).driveSmoothed().getCurrentValue();
        ASSERT_GT (smoothed, 5.0f);
        ASSERT_LT (smoothed, 15.0f);

        block.clear();
        h.process (block);
        ASSERT_EQ (probeOf (h).oversamplingFactor(), 2);

        const double fs = 2.0 * rate;
        const float d = smoothed / 30.0f;
        const auto& s = probeOf (h).channelStates()[0];
        EXPECT_FLOAT_EQ (probeOf (h).lastDynamicDrive(), d);
        EXPECT_NEAR (magnitudeDbAt (target (s.tapeLowPass), 20000.0 - 6000.0 * d, fs), kLowPassCornerDb, 1e-3);
        EXPECT_NEAR (magnitudeDbAt (target (s.tubeLowDip), 40.0, fs), -3.0 * d, 1e-4);
    }
}
