/*
 * Feeds the same generated signal, cut into the same random blocks, through HalfBandOversampler
 * and JUCE's Oversampling, and requires equal bits after upsampling and again after downsampling.
 * Each row of the case table fixes stage count, channel layout, sample rate, block limit, signal,
 * reset and denormal mode, and runs once for each processing path. Filter state carries over from
 * block to block, so all the oversamplers must see matching blocks and resets in step. A separate
 * test compares the latency figures before and after initProcessing.
 */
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
    // Serves both as the size given to initProcessing and as the upper limit of the random block
    // lengths, so no block exceeds what was prepared.
    int maxBlock;
    Signal signal;
    bool resetHalfway;
    bool noDenormals; // as the plug-in runs: flush to zero and denormals-are-zero
};

// The names become part of the GoogleTest test names, so each must be unique and made of letters,
// digits and underscores.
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
    { "nonFinite8xMono48k", 3, Channels::mono, 48000.0, 256, Signal::nonFinite, true, true },
    { "oneSampleBlocks8x", 3, Channels::stereo, 48000.0, 1, Signal::noise, true, true },
    // Blocks shorter and longer than the lag between mono's paired stages.
    { "shortBlocks4xMono", 2, Channels::mono, 48000.0, 6, Signal::noise, true, true },
    { "shortBlocks8xMixed", 3, Channels::mixed, 44100.0, 9, Signal::musicThenSilence, false, true },
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in messages
// instead of the struct's raw bytes.
void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

std::vector<float> makeSignal (Signal signal, double sampleRate, int channel, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);
    // A fixed seed for each channel makes every run repeat the same input, while 97 and 98 keep
    // the two random channels different, so swapped channels would show.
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
                // With 6000 samples, 2001 to 3999 are silent. Time keeps running through the gap,
                // so the tones return at the phase they would have had.
                const bool silent = i > numSamples / 3 && i < 2 * numSamples / 3;
                x = silent ? 0.0f
                           : (float) (0.4 * std::sin (twoPi * (220.0 + 30.0 * channel) * t)
                                      + 0.2 * std::sin (twoPi * 5100.0 * t) + 0.1 * std::sin (twoPi * 17000.0 * t));
                break;
            }
            case Signal::denormalRange:
            {
                // Each scale holds for 97 samples and the cycle repeats after 679. Samples 0 to 96
                // are scaled by 1e-39, 291 to 387 by 3e-9, and the last group is plain zero.
                const float scales[] = { 1.0e-39f, 1.0e-42f, 1.2e-38f, 3.0e-9f, 1.0e-8f, 2.0e-8f, 0.0f };
                x = unit (random) * scales[(i / 97) % 7];
                break;
            }
            // The sign flips every 13 samples. The size is 1.0 for 500 samples and 1.5 for the
            // next 1000, so most of the signal lies beyond full scale.
            case Signal::fullScale: x = ((i / 13) % 2 == 0 ? 1.0f : -1.0f) * ((i / 500) % 3 == 0 ? 1.0f : 1.5f); break;
            case Signal::nonFinite:
            {
                const float specials[] = { std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity() };
                // Gives NaN at sample 350, plus infinity at 1051 and minus infinity at 1752, then
                // NaN again at 2453. Ordinary noise lies between them.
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
    // The count comes from the input, so a block that has more channels than that keeps the others
    // unchanged.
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
    // Comparing bytes rather than using == lets two NaNs with the same bits match, and makes +0
    // and -0 count as different.
    for (size_t i = 0; i < n; ++i)
        if (std::memcmp (a + i, b + i, sizeof (float)) != 0)
            return (int) i;

    return -1;
}

class AgainstFramework : public ::testing::TestWithParam<Case>
{
};

// The first channel against the framework on every block. A mono block leaves
// the second channel alone (the framework runs its inner stages over it), so
// that channel is checked, on the stereo blocks, against a framework
// oversampler that is given those blocks only.
TEST_P (AgainstFramework, EverySampleBitIdentical)
{
    const auto& c = GetParam();
    const int total = 6000;
    // Both inputs are made before denormal flushing is switched on below. With it on, a product
    // such as 0.5 x 1e-39 would already be zero here and the denormal cases would lose their
    // signal.
    std::vector<float> input[2] = { makeSignal (c.signal, c.sampleRate, 0, total),
                                    makeSignal (c.signal, c.sampleRate, 1, total) };

    for (const auto path : { Path::scalar, Path::sse2 })
    {
        SCOPED_TRACE (path == Path::scalar ? "scalar" : "sse2");
        // Held by pointer because the mode is optional for each case. The guard sets the processor
        // flags when made and restores them when destroyed at the end of this path's pass.
        std::unique_ptr<juce::ScopedNoDenormals> flushing;

        if (c.noDenormals)
            flushing = std::make_unique<juce::ScopedNoDenormals>();

        // The second argument is the number of doubling stages, so 3 means 8x. The last two ask
        // for maximum quality and for a whole-sample latency.
        Framework reference (2, (size_t) c.stages, Framework::filterHalfBandPolyphaseIIR, true, true);
        Framework stereoOnly (2, (size_t) c.stages, Framework::filterHalfBandPolyphaseIIR, true, true);
        HalfBandOversampler ours (2, (size_t) c.stages, path);
        reference.initProcessing ((size_t) c.maxBlock);
        stereoOnly.initProcessing ((size_t) c.maxBlock);
        ours.initProcessing ((size_t) c.maxBlock);

        ASSERT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
        ASSERT_EQ (ours.getOversamplingFactor(), reference.getOversamplingFactor());

        // Seeded anew for each path, so scalar and SSE2 get the same block lengths and the same
        // mono or stereo choices.
        std::mt19937 random (7);
        std::uniform_int_distribution<int> blockSize (1, c.maxBlock);
        bool resetDone = false;

        for (int start = 0, block = 0; start < total; ++block)
        {
            // The last block is cut to what remains, so the blocks add up to exactly 6000 samples.
            const int n = std::min (blockSize (random), total - start);
            const size_t channels = c.channels == Channels::mono     ? 1
                                    : c.channels == Channels::stereo ? 2
                                                                     : (size_t) (1 + (random() & 1));

            // Happens once, at the first block that starts at sample 3000 or later. All three are
            // reset together, since resetting one alone would leave filter states that can no
            // longer match.
            if (c.resetHalfway && ! resetDone && start >= total / 2)
            {
                reference.reset();
                stereoOnly.reset();
                ours.reset();
                resetDone = true;
            }

            std::vector<Framework*> references { &reference };

            if (channels == 2)
                references.push_back (&stereoOnly);

            // Each framework oversampler on its own copy; channel ch of ours against references[ch].
            std::vector<float> buffers[3][2];
            // AudioBlock keeps a pointer to this array and to the samples without copying either,
            // so the arrays and buffers must live until the block has been compared.
            float* pointers[3][2];
            juce::dsp::AudioBlock<float> blocks[3];
            juce::dsp::AudioBlock<float> upBlocks[3];

            // Runs one slot past the references: the last one is our copy, at index 1 for a mono
            // block and 2 for a stereo one. Both channels are filled even for mono, so the
            // untouched second channel can be checked afterwards.
            for (size_t r = 0; r <= references.size(); ++r)
            {
                for (size_t ch = 0; ch < 2; ++ch)
                {
                    buffers[r][ch].assign (input[ch].begin() + start, input[ch].begin() + start + n);
                    pointers[r][ch] = buffers[r][ch].data();
                }

                blocks[r] = juce::dsp::AudioBlock<float> (pointers[r], channels, (size_t) n);
            }

            auto& ourBlock = blocks[references.size()];

            for (size_t r = 0; r < references.size(); ++r)
                upBlocks[r] = references[r]->processSamplesUp (blocks[r]);

            const auto ourUp = ours.processSamplesUp (ourBlock);
            ASSERT_EQ (ourUp.getNumChannels(), channels);
            ASSERT_EQ (ourUp.getNumSamples(), upBlocks[0].getNumSamples());

            // Compared before shaping, so a fault in the up filters is reported as such. ASSERT
            // ends the test at the first mismatch, because carried filter state would make later
            // blocks differ too.
            for (size_t ch = 0; ch < channels; ++ch)
                ASSERT_EQ (firstDifference (ourUp.getChannelPointer (ch), upBlocks[ch].getChannelPointer (ch),
                                            ourUp.getNumSamples()),
                           -1)
                    << "up, block " << block << " at " << start << ", channel " << ch;

            for (size_t r = 0; r < references.size(); ++r)
            {
                // processSamplesDown is given just the output block, so the shaped samples reach
                // it through the oversampler's own buffer, which the up block refers to.
                shapeInPlace (upBlocks[r], channels);
                references[r]->processSamplesDown (blocks[r]);
            }

            shapeInPlace (ourUp, channels);
            ours.processSamplesDown (ourBlock);

            for (size_t ch = 0; ch < channels; ++ch)
                ASSERT_EQ (firstDifference (ourBlock.getChannelPointer (ch), blocks[ch].getChannelPointer (ch),
                                            (size_t) n),
                           -1)
                    << "down, block " << block << " at " << start << ", channel " << ch;

            // A mono block leaves the second channel's samples as they were.
            if (channels == 1)
                ASSERT_EQ (firstDifference (buffers[references.size()][1].data(), input[1].data() + start, (size_t) n),
                           -1)
                    << "second channel, block " << block << " at " << start;

            start += n;
        }
    }
}

// Uses the row's name as the test suffix in place of an index, so one case can be picked with a
// filter such as *noise8xMixed48k.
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
        // Checked before initProcessing, and without a path argument, so this covers the
        // constructor's default path.
        EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());

        reference.initProcessing (512);
        ours.initProcessing (512);
        EXPECT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
        // Rounding must leave the value as it is, so a figure such as 4.5 samples would fail here
        // even if the framework gave the same one.
        EXPECT_EQ (ours.getLatencyInSamples(), std::round (ours.getLatencyInSamples()));
    }
}
} // namespace
