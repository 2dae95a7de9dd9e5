#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <random>
#include <vector>

#include "dsp/DryDelay.h"

// The chunk-wise dry delay against the per-sample push and pop of the
// framework's delay line, including delay changes between chunks, as an
// oversampling switch makes them.
namespace
{
using FrameworkDelay = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None>;

struct Schedule
{
    int maxBlockSize;
    std::vector<int> delays; // one per stretch of chunks
};

void expectSameAsFramework (const Schedule& schedule, unsigned seed)
{
    FrameworkDelay reference { DryDelay::kMaxDelay };
    reference.prepare ({ 48000.0, (juce::uint32) schedule.maxBlockSize, 2 });
    reference.reset();

    DryDelay delay;
    delay.prepare (2, schedule.maxBlockSize);
    delay.reset();

    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> chunkLength (1, schedule.maxBlockSize);
    std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
    std::vector<float> input ((size_t) schedule.maxBlockSize), output ((size_t) schedule.maxBlockSize);
    long position = 0;

    for (int delaySamples : schedule.delays)
    {
        reference.setDelay ((float) delaySamples);
        delay.setDelay (delaySamples);

        // Enough chunks to wrap the ring more than once.
        for (int chunk = 0; chunk < 80; ++chunk)
        {
            const int n = chunkLength (rng);

            // Channel 1 sits out some chunks, as in mono: its position must not move.
            for (int c = 0; c < (chunk % 3 == 0 ? 1 : 2); ++c)
            {
                for (int i = 0; i < n; ++i)
                    input[(size_t) i] = sample (rng);

                delay.process (c, input.data(), output.data(), n);

                for (int i = 0; i < n; ++i)
                {
                    reference.pushSample (c, input[(size_t) i]);
                    const float expected = reference.popSample (c);
                    ASSERT_EQ (output[(size_t) i], expected)
                        << "delay " << delaySamples << ", channel " << c << ", sample " << position + i;
                }
            }

            position += n;
        }
    }
}
} // namespace

TEST (DryDelay, MatchesTheFrameworkDelayLineChunkByChunk)
{
    const Schedule schedules[] = {
        { 512, { 0, 3, 1, 7, 15 } },    // the oversamplers' latencies and back down
        { 64, { 63, 64, 65, 0, 200 } }, // delays around the chunk length
        { 1, { 5, 0, 2 } },             // one sample at a time
        { 4096, { 8192, 1000, 8192 } }, // the longest delay with long chunks
        { 333, { 12, 4 } },             // a block size that is no power of two
    };

    unsigned seed = 1;

    for (const auto& schedule : schedules)
        expectSameAsFramework (schedule, seed++);
}

TEST (DryDelay, DelayIsClampedLikeTheFrameworks)
{
    DryDelay delay;
    delay.prepare (1, 16);
    delay.setDelay (-4);
    EXPECT_EQ (delay.getDelay(), 0);
    delay.setDelay (DryDelay::kMaxDelay + 100);
    EXPECT_EQ (delay.getDelay(), DryDelay::kMaxDelay);
}

TEST (DryDelay, ResetClearsTheHistory)
{
    DryDelay delay;
    delay.prepare (1, 8);
    delay.setDelay (3);
    const float ones[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
    float out[8] {};
    delay.process (0, ones, out, 8);
    delay.reset();

    const float zeros[8] {};
    delay.process (0, zeros, out, 8);

    for (float x : out)
        EXPECT_EQ (x, 0.0f);
}
