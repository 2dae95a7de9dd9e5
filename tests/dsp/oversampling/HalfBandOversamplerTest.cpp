#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/oversampling/HalfBandOversampler.h"

// Our oversampler against the framework's own class on the same input, bit for bit.
namespace
{
using Path = HalfBandOversampler::Path;
using Framework = juce::dsp::Oversampling<float>;

enum class Signal
{
    noise,            // random, well inside full scale
    musicThenSilence, // tones, then long silence (the snap to zero), then tones again
    denormalRange,    // values down among the denormals and around the snap threshold
    fullScale,        // +-1 and beyond, with jumps
    nonFinite         // NaN and infinities mixed in, which the snap and the filters must treat alike
};

enum class Channels
{
    mono,
    stereo,
    mixed // each block mono or stereo at random, without a reset between
};

struct Case
{
    const char* name;
    int stages;
    Channels channels;
    double sampleRate;
    int maxBlock;
    Signal signal;
    bool resetHalfway;
    bool noDenormals; // as the plug-in runs: flush to zero and denormals-are-zero
};

const Case kCases[] = {
    { "noise2xStereo48k", 1, Channels::stereo, 48000.0, 512, Signal::noise, false, true },
    { "noise4xStereo48k", 2, Channels::stereo, 48000.0, 512, Signal::noise, false, true },
    { "noise8xStereo48k", 3, Channels::stereo, 48000.0, 512, Signal::noise, false, true },
    { "music2xStereo44k", 1, Channels::stereo, 44100.0, 256, Signal::musicThenSilence, false, true },
    { "music4xStereo44k", 2, Channels::stereo, 44100.0, 1024, Signal::musicThenSilence, true, true },
    { "music8xStereo96k", 3, Channels::stereo, 96000.0, 480, Signal::musicThenSilence, false, true },
    { "music2xMono96k", 1, Channels::mono, 96000.0, 128, Signal::musicThenSilence, true, true },
    { "music4xMono48k", 2, Channels::mono, 48000.0, 512, Signal::musicThenSilence, false, true },
    { "music8xMono44k", 3, Channels::mono, 44100.0, 333, Signal::musicThenSilence, true, true },
    { "noise2xMixed44k", 1, Channels::mixed, 44100.0, 64, Signal::noise, true, true },
    { "noise4xMixed96k", 2, Channels::mixed, 96000.0, 200, Signal::noise, false, true },
    { "noise8xMixed48k", 3, Channels::mixed, 48000.0, 512, Signal::noise, true, true },
    { "denormal2xStereoExact", 1, Channels::stereo, 48000.0, 512, Signal::denormalRange, false, false },
    { "denormal4xMixedExact", 2, Channels::mixed, 44100.0, 300, Signal::denormalRange, true, false },
    { "denormal8xStereoFlushed", 3, Channels::stereo, 96000.0, 512, Signal::denormalRange, false, true },
    { "fullScale2xStereo96k", 1, Channels::stereo, 96000.0, 512, Signal::fullScale, false, true },
    { "fullScale4xMono44k", 2, Channels::mono, 44100.0, 77, Signal::fullScale, true, true },
    { "fullScale8xMixed48k", 3, Channels::mixed, 48000.0, 512, Signal::fullScale, false, true },
    { "nonFinite4xStereo48k", 2, Channels::stereo, 48000.0, 256, Signal::nonFinite, true, true },
    { "oneSampleBlocks8x", 3, Channels::stereo, 48000.0, 1, Signal::noise, true, true },
};

void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

std::vector<float> makeSignal (Signal signal, double sampleRate, int channel, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    std::mt19937 random ((unsigned) (97 + channel));
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = (double) i / sampleRate;
        float x = 0.0f;

        switch (signal)
        {
            case Signal::noise: x = 0.7f * unit (random); break;
            case Signal::musicThenSilence:
            {
                const bool silent = i > numSamples / 3 && i < 2 * numSamples / 3;
                x = silent ? 0.0f
                           : (float) (0.4 * std::sin (twoPi * (220.0 + 30.0 * channel) * t)
                                      + 0.2 * std::sin (twoPi * 5100.0 * t) + 0.1 * std::sin (twoPi * 17000.0 * t));
                break;
            }
            case Signal::denormalRange:
            {
                const float scales[] = { 1.0e-39f, 1.0e-42f, 1.2e-38f, 3.0e-9f, 1.0e-8f, 2.0e-8f, 0.0f };
                x = unit (random) * scales[(i / 97) % 7];
                break;
            }
            case Signal::fullScale: x = ((i / 13) % 2 == 0 ? 1.0f : -1.0f) * ((i / 500) % 3 == 0 ? 1.0f : 1.5f); break;
            case Signal::nonFinite:
            {
                const float specials[] = { std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity() };
                x = i % 701 == 350 ? specials[(i / 701) % 3] : 0.5f * unit (random);
                break;
            }
        }

        out[(size_t) i] = x;
    }

    return out;
}

// What the engine does between up and down: a change to every oversampled sample it owns.
void shapeInPlace (juce::dsp::AudioBlock<float> block, size_t numChannels)
{
    for (size_t c = 0; c < numChannels; ++c)
    {
        auto* x = block.getChannelPointer (c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            x[i] = x[i] * 0.8f - x[i] * x[i] * x[i] * 0.1f;
    }
}

// Index of the first sample whose bits differ, or -1.
int firstDifference (const float* a, const float* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return (int) i;

    return -1;
}

class AgainstFramework : public ::testing::TestWithParam<Case>
{
};

TEST_P (AgainstFramework, EverySampleBitIdentical)
{
    const auto& c = GetParam();
    const int total = 6000;
    std::vector<float> input[2] = { makeSignal (c.signal, c.sampleRate, 0, total),
                                    makeSignal (c.signal, c.sampleRate, 1, total) };

    for (const auto path : { Path::scalar, Path::sse2 })
    {
        SCOPED_TRACE (path == Path::scalar ? "scalar" : "sse2");
        std::unique_ptr<juce::ScopedNoDenormals> flushing;

        if (c.noDenormals)
            flushing = std::make_unique<juce::ScopedNoDenormals>();

        Framework reference (2, (size_t) c.stages, Framework::filterHalfBandPolyphaseIIR, true, true);
        HalfBandOversampler ours (2, (size_t) c.stages, path);
        reference.initProcessing ((size_t) c.maxBlock);
        ours.initProcessing ((size_t) c.maxBlock);

        ASSERT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
        ASSERT_EQ (ours.getOversamplingFactor(), reference.getOversamplingFactor());

        std::mt19937 random (7);
        std::uniform_int_distribution<int> blockSize (1, c.maxBlock);
        std::vector<float> referenceBuffer[2], ourBuffer[2];
        bool resetDone = false;

        for (int start = 0, block = 0; start < total; ++block)
        {
            const int n = std::min (blockSize (random), total - start);
            const size_t channels = c.channels == Channels::mono     ? 1
                                    : c.channels == Channels::stereo ? 2
                                                                     : (size_t) (1 + (random() & 1));

            if (c.resetHalfway && ! resetDone && start >= total / 2)
            {
                reference.reset();
                ours.reset();
                resetDone = true;
            }

            float* referenceChannels[2];
            float* ourChannels[2];

            for (size_t ch = 0; ch < 2; ++ch)
            {
                referenceBuffer[ch].assign (input[ch].begin() + start, input[ch].begin() + start + n);
                ourBuffer[ch] = referenceBuffer[ch];
                referenceChannels[ch] = referenceBuffer[ch].data();
                ourChannels[ch] = ourBuffer[ch].data();
            }

            juce::dsp::AudioBlock<float> referenceBlock (referenceChannels, channels, (size_t) n);
            juce::dsp::AudioBlock<float> ourBlock (ourChannels, channels, (size_t) n);

            auto referenceUp = reference.processSamplesUp (referenceBlock);
            auto ourUp = ours.processSamplesUp (ourBlock);

            // Every channel of the oversampled block, also the one a mono block leaves alone.
            ASSERT_EQ (ourUp.getNumChannels(), referenceUp.getNumChannels());
            ASSERT_EQ (ourUp.getNumSamples(), referenceUp.getNumSamples());

            for (size_t ch = 0; ch < referenceUp.getNumChannels(); ++ch)
                ASSERT_EQ (firstDifference (ourUp.getChannelPointer (ch), referenceUp.getChannelPointer (ch),
                                            referenceUp.getNumSamples()),
                           -1)
                    << "up, block " << block << " at " << start << ", channel " << ch;

            shapeInPlace (referenceUp, channels);
            shapeInPlace (ourUp, channels);
            reference.processSamplesDown (referenceBlock);
            ours.processSamplesDown (ourBlock);

            for (size_t ch = 0; ch < 2; ++ch)
                ASSERT_EQ (firstDifference (ourChannels[ch], referenceChannels[ch], (size_t) n), -1)
                    << "down, block " << block << " at " << start << ", channel " << ch;

            start += n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, AgainstFramework, ::testing::ValuesIn (kCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// The latency the plug-in reports and delays its dry path by, for each factor,
// before preparation (the filters alone) and after it (whole samples).
TEST (HalfBandOversamplerLatency, SameFigureAsTheFrameworkForEveryFactor)
{
    for (int stages = 1; stages <= 3; ++stages)
    {
        SCOPED_TRACE (std::to_string (1 << stages) + "x");
        Framework reference (2, (size_t) stages, Framework::filterHalfBandPolyphaseIIR, true, true);
        HalfBandOversampler ours (2, (size_t) stages);
        EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());

        reference.initProcessing (512);
        ours.initProcessing (512);
        EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
        EXPECT_EQ (ours.getLatencyInSamples(), std::round (ours.getLatencyInSamples()));
    }
}
} // namespace
