// The filter designs, measured against the product's own figures: corners,
// shelf and peak gains, Tape's time constants and band; and in the output, how
// the drive and the tone reach the designs.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>
#include <string>

#include "dsp/SaturationModels.h"
#include "support/BiquadAnalysis.h"
#include "support/EngineHarness.h"
#include "dsp/FilterDesigns.h"
#include "dsp/ModelFilterDesigns.h"
#include "support/SignalGenerator.h"

using namespace emberline::test;

namespace
{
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

// The designs every model's filters have at the drive, at the oversampled rate.
ChannelState designedAt (float driveDb, const Configuration& c)
{
    ChannelState s;
    ModelFilterDesigns::designFixedFilters (s, c.oversampledRate());
    ModelFilterDesigns::followDrive (s, driveDb / 30.0f, c.oversampledRate(), 1);
    return s;
}

// A filter's design: where its glide goes, or where it stands without one.
BiquadCoeffs designOf (const RampedBiquad& filter)
{
    return filter.rampLength > 0 ? target (filter) : current (filter);
}

void expectFigures (const std::vector<Figure>& figures)
{
    for (const auto& c : kConfigurations)
    {
        for (const auto& figure : figures)
        {
            SCOPED_TRACE (std::string (figure.description) + " at " + std::to_string ((int) c.rate) + " Hz, "
                          + std::to_string (2 << c.oversampling) + "x");
            const auto state = designedAt (figure.driveDb, c);
            const double fs = c.oversampledRate();
            const double f = figure.frequency < 0.0 ? 0.5 * fs : figure.frequency;
            EXPECT_NEAR (magnitudeDbAt (designOf (state.*figure.filter), f, fs), figure.expectedDb, figure.toleranceDb);
        }
    }
}

constexpr double kNyquist = -1.0;
} // namespace

TEST (DocumentedFigures, Tube)
{
    expectFigures ({
        { "low-pass at its 20 kHz corner", &ChannelState::tubeLowPass, 8.0f, 20000.0, kLowPassCornerDb, 1e-4 },
        { "low-pass flat in the band", &ChannelState::tubeLowPass, 8.0f, 1000.0, 0.0, 1e-3 },
        { "40 Hz dip flat without drive", &ChannelState::tubeLowDip, 0.0f, 40.0, 0.0, 1e-6 },
        { "40 Hz dip at half drive", &ChannelState::tubeLowDip, 15.0f, 40.0, -1.5, 1e-6 },
        { "40 Hz dip at full drive", &ChannelState::tubeLowDip, 30.0f, 40.0, -3.0, 1e-6 },
        { "dip gone by 2 kHz", &ChannelState::tubeLowDip, 30.0f, 2000.0, 0.0, 0.01 },
    });
}

TEST (DocumentedFigures, Tape)
{
    expectFigures ({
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
        const auto state = designedAt (8.0f, c);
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
    expectFigures ({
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
        BiquadCoeffs (*design) (float tone, double fs);
        float tone;
        double frequency;
        double expectedDb;
    } figures[] = {
        { "low shelf at DC, tone +1", FilterDesigns::tiltLowShelf, 1.0f, 0.0, -4.0 },
        { "low shelf at 700 Hz, tone +1", FilterDesigns::tiltLowShelf, 1.0f, 700.0, -2.0 },
        { "low shelf at the top, tone +1", FilterDesigns::tiltLowShelf, 1.0f, kNyquist, 0.0 },
        { "high shelf at DC, tone +1", FilterDesigns::tiltHighShelf, 1.0f, 0.0, 0.0 },
        { "high shelf at 700 Hz, tone +1", FilterDesigns::tiltHighShelf, 1.0f, 700.0, 2.0 },
        { "high shelf at the top, tone +1", FilterDesigns::tiltHighShelf, 1.0f, kNyquist, 4.0 },
        { "low shelf at 700 Hz, tone -0.5", FilterDesigns::tiltLowShelf, -0.5f, 700.0, 1.0 },
        { "high shelf at 700 Hz, tone -0.5", FilterDesigns::tiltHighShelf, -0.5f, 700.0, -1.0 },
        { "low shelf at DC, tone -1", FilterDesigns::tiltLowShelf, -1.0f, 0.0, 4.0 },
        { "high shelf at the top, tone -1", FilterDesigns::tiltHighShelf, -1.0f, kNyquist, -4.0 },
    };

    // Every redesign glides in over 20 ms, at the host rate or the oversampled one.
    EXPECT_EQ (FilterDesigns::rampLengthFor (44100.0), 882);
    EXPECT_EQ (FilterDesigns::rampLengthFor (4.0 * 44100.0), 3528);

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& figure : figures)
        {
            SCOPED_TRACE (std::string (figure.description) + " at " + std::to_string ((int) rate) + " Hz");
            const double f = figure.frequency < 0.0 ? 0.5 * rate : figure.frequency;
            EXPECT_NEAR (magnitudeDbAt (figure.design (figure.tone, rate), f, rate), figure.expectedDb, 1e-6);
        }
    }
}

namespace
{
// An instance prepared at `from`, moved to `to` as its first block starts, plays
// 0.2 s of silence, enough for any move and glide to end, then a burst: the
// burst's output.
juce::AudioBuffer<float> burstAfterMove (const char* id, float from, float to)
{
    constexpr double rate = 48000.0;
    constexpr int chunk = 64, quiet = 9600, burst = 4096;
    EngineHarness h;
    h.setRaw (id, from);
    h.prepare (rate, chunk);
    h.setRaw (id, to);

    juce::AudioBuffer<float> audio (2, quiet + burst);
    audio.clear();
    const auto noiseBurst = noise (0.5f, burst, 3);

    for (int c = 0; c < 2; ++c)
        std::copy (noiseBurst.begin(), noiseBurst.end(), audio.getWritePointer (c, quiet));

    h.processInBlocks (audio, chunk);
    juce::AudioBuffer<float> out (2, burst);

    for (int c = 0; c < 2; ++c)
        out.copyFrom (c, 0, audio, c, quiet, burst);

    return out;
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::fabs (a.getSample (c, i) - b.getSample (c, i)));

    return largest;
}
} // namespace

namespace
{
// What an instance makes of a quiet impulse, the model all but linear at that
// level: after the glides from flat, over 1.4 s.
struct QuietResponse
{
    QuietResponse (int type, float driveDb, const Configuration& c)
        : rate (c.rate)
    {
        const int settle = (int) (0.1 * c.rate);
        EngineHarness h (
            { { "type", (float) type }, { "drive", driveDb }, { "oversampling", (float) c.oversampling } });
        h.prepare (c.rate, 512);
        juce::AudioBuffer<float> audio (2, settle + kLength);
        audio.clear();
        audio.setSample (0, settle, kLevel);
        h.processInBlocks (audio);
        samples.assign (audio.getReadPointer (0, settle), audio.getReadPointer (0, settle) + kLength);
    }

    double dbAt (double frequency) const
    {
        const auto z1 = std::polar (1.0, -2.0 * kPi * frequency / rate);
        std::complex<double> response, turn (1.0, 0.0);

        for (const float x : samples)
        {
            response += (double) x * turn;
            turn *= z1;
        }

        return 20.0 * std::log10 (std::abs (response) / kLevel);
    }

    static constexpr int kLength = 1 << 16;
    static constexpr float kLevel = 1.0e-4f;
    double rate;
    std::vector<float> samples;
};

// What the drive adds at a frequency, against no drive, both taken relative to
// a frequency the drive leaves alone: the curve's gain and the fixed filters cancel.
double driveShapeDbAt (const QuietResponse& driven, const QuietResponse& clean, double frequency, double untouched)
{
    return driven.dbAt (frequency) - driven.dbAt (untouched) - clean.dbAt (frequency) + clean.dbAt (untouched);
}

// A Butterworth low-pass section through the bilinear transform.
double butterworthDbAt (double corner, double frequency, double fs)
{
    const double ratio = std::tan (kPi * frequency / fs) / std::tan (kPi * corner / fs);
    return -10.0 * std::log10 (1.0 + std::pow (ratio, 4.0));
}
} // namespace

// In the output, at every rate and oversampling choice (read to 0.003 dB): Tube's
// 40 Hz dip deepens to 3 dB as the drive rises, and Tape's low-pass, a section at
// the oversampled rate, comes down from 20 kHz to 14 kHz.
TEST (DocumentedFigures, DriveShapesTheOutput)
{
    const int tube = indexOf (ModelType::Tube), tape = indexOf (ModelType::Tape);

    for (const auto& c : kConfigurations)
    {
        SCOPED_TRACE (std::to_string ((int) c.rate) + " Hz, " + std::to_string (2 << c.oversampling) + "x");
        const QuietResponse cleanTube (tube, 0.0f, c), halfTube (tube, 15.0f, c), fullTube (tube, 30.0f, c);
        EXPECT_NEAR (driveShapeDbAt (fullTube, cleanTube, 40.0, 4000.0), -3.0, 0.01);
        EXPECT_NEAR (driveShapeDbAt (halfTube, cleanTube, 40.0, 4000.0), -1.5, 0.01);

        const QuietResponse cleanTape (tape, 0.0f, c), fullTape (tape, 30.0f, c);
        const double fs = c.oversampledRate();

        for (const double f : { 10000.0, 14000.0, 17000.0 })
            EXPECT_NEAR (driveShapeDbAt (fullTape, cleanTape, f, 1000.0),
                         butterworthDbAt (14000.0, f, fs) - butterworthDbAt (20000.0, f, fs), 0.01)
                << f;
    }
}

// A tone move under the threshold (0.0001) keeps the tilt's design, so not a bit
// of the output changes; one over it is heard. Whatever the move, fast, slow or
// across the range, drive or tone, the filters end up designed for the value
// arrived at, up to the threshold (0.001 of the normalised drive for the drive).
TEST (DocumentedFigures, DesignsFollowMovesOverTheThreshold)
{
    const struct
    {
        const char* description;
        const char* id;
        float from, to;
        bool heard;
    } moves[] = {
        { "tone by 0.00005", "tone", 0.2f, 0.20005f, false },
        { "tone by 0.00009", "tone", 0.2f, 0.20009f, false },
        { "tone by 0.00011", "tone", 0.2f, 0.20011f, true },
        { "tone by 0.0002", "tone", 0.2f, 0.2002f, true },
        { "tone by 0.00035, slowly", "tone", 0.2f, 0.20035f, true },
        { "tone across the range", "tone", -0.5f, 0.5f, true },
        { "drive by 0.029 dB", "drive", 10.0f, 10.029f, true },
        { "drive by 0.031 dB", "drive", 10.0f, 10.031f, true },
        { "drive by 0.1 dB, slowly", "drive", 10.0f, 10.1f, true },
        { "drive across the range", "drive", 0.0f, 30.0f, true },
    };

    for (const auto& move : moves)
    {
        SCOPED_TRACE (move.description);
        const auto moved = burstAfterMove (move.id, move.from, move.to);
        const auto unmoved = burstAfterMove (move.id, move.from, move.from);
        const auto arrived = burstAfterMove (move.id, move.to, move.to);

        EXPECT_EQ (largestDifference (moved, unmoved) > 0.0f, move.heard);
        EXPECT_LT (largestDifference (moved, arrived), 6e-5f); // a tone 0.0001 away gives 4e-5
    }
}
