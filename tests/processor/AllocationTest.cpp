#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "AllocationCounter.h"
#include "support/EngineHarness.h"
#include "support/MessagePump.h"
#include "support/ReportedLatency.h"
#include "support/SignalGenerator.h"

using emberline::test::EngineHarness;
using emberline::test::pumpMessages;
using emberline::test::pumpMessagesFor;
using emberline::test::reportedLatencyAt;
namespace allocations = emberline::test::allocations;

namespace
{
struct BlockRecord
{
    int index;
    int numSamples;
    int numChannels;
    allocations::Counts counts;
};

struct RunSetup
{
    double sampleRate;
    int preparedBlockSize;
};

// Thousands of host blocks: every model, every oversampling choice, switches
// between them, automation of every parameter, bypass toggles and block sizes
// up to and beyond the prepared size. Only processBlock itself is counted; the
// host's message thread (parameter changes, latency reports) runs in between.
// Records the model and oversampling choices asked for and the latency the host
// was last told, which follows the oversampling switches the blocks made.
std::vector<BlockRecord> runSession (const RunSetup& setup, std::set<std::pair<int, int>>& configurationsAsked,
                                     std::set<int>& latenciesReported)
{
    EngineHarness h ({ { "drive", 12.0f } });
    h.prepare (setup.sampleRate, setup.preparedBlockSize);

    const int sizes[] = { setup.preparedBlockSize,
                          1,
                          64,
                          setup.preparedBlockSize - 1,
                          setup.preparedBlockSize + 1,
                          2 * setup.preparedBlockSize,
                          4 * setup.preparedBlockSize + 3,
                          37,
                          256 };
    const int largest = 4 * setup.preparedBlockSize + 3;
    const auto source = emberline::test::noise (0.9f, largest + 997, 99);
    juce::AudioBuffer<float> buffer (2, largest);
    juce::Random random (2024);
    std::vector<BlockRecord> records;
    records.reserve (7000);
    bool bypassed = false;

    for (int b = 0; b < 6000; ++b)
    {
        if (b % 40 == 0)
            h.set ("type", (float) ((b / 40) % 4));

        if (b % 97 == 0)
            h.set ("oversampling", (float) ((b / 97) % 3));

        if (b % 53 == 0)
            h.set ("bypass", (bypassed = ! bypassed) ? 1.0f : 0.0f);

        if (random.nextFloat() < 0.3f)
        {
            h.set ("drive", 30.0f * random.nextFloat());
            h.set ("tone", 2.0f * random.nextFloat() - 1.0f);
            h.set ("output", 24.0f * random.nextFloat() - 12.0f);
            h.set ("mix", random.nextFloat());
            h.set ("tubeHarm", random.nextFloat());
        }

        const int numSamples = sizes[(size_t) b % std::size (sizes)];
        const int numChannels = b % 7 == 3 ? 1 : 2;
        const int offset = (b * 131) % 997;

        for (int c = 0; c < numChannels; ++c)
            std::copy (source.begin() + offset, source.begin() + offset + numSamples, buffer.getWritePointer (c));

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, 0, numSamples);
        allocations::Counts counts;

        {
            allocations::Scope scope;
            h.processor.processBlock (view, h.midi);
            counts = scope.counts();
        }

        records.push_back ({ b, numSamples, numChannels, counts });
        configurationsAsked.insert ({ (b / 40) % 4, (b / 97) % 3 });

        if (b % 5 == 4)
            pumpMessages();

        // Before each of the first oversampling requests after the first, the
        // message thread gets the time to hand the last switch's latency over.
        if (b % 97 == 96 && b < 4 * 97)
        {
            pumpMessagesFor (5 * SharedLatencyPoll::intervalMilliseconds);
            latenciesReported.insert (h.latency());
        }
    }

    pumpMessagesFor (40);
    latenciesReported.insert (h.latency());
    return records;
}
} // namespace

// Keeps the optimiser from eliding a new/delete pair.
static void* volatile sink = nullptr;

TEST (Allocation, CounterSeesEveryKindOfAllocation)
{
    struct alignas (64) Wide
    {
        float x[16];
    };

    allocations::Counts counts, withMalloc;

    {
        allocations::Scope scope;
        int* single = new int (1);
        sink = single;
        delete single;
        float* array = new float[8];
        sink = array;
        delete[] array;
        Wide* wide = new Wide();
        sink = wide;
        delete wide;
        sink = ::operator new (16, std::nothrow);
        ::operator delete (sink, std::nothrow);
        counts = scope.counts();

        sink = std::malloc (32);
        std::free (sink);
        sink = std::calloc (4, 8);
        std::free (sink);
        withMalloc = scope.counts();
    }

    EXPECT_EQ (counts.allocations, 4);
    EXPECT_EQ (counts.releases, 4);

    if (allocations::countsMalloc())
    {
        EXPECT_EQ (withMalloc.allocations, 6);
        EXPECT_EQ (withMalloc.releases, 6);
    }
}

class AllocationSession : public ::testing::TestWithParam<RunSetup>
{
};

TEST_P (AllocationSession, AudioThreadNeverAllocates)
{
    std::set<std::pair<int, int>> asked;
    std::set<int> latencies;
    const auto records = runSession (GetParam(), asked, latencies);

    // Every model at every oversampling choice was asked for, and the oversampling
    // switches were made on the audio thread: the host heard every choice's latency.
    EXPECT_EQ (asked.size(), 12u);
    EXPECT_EQ (latencies, (std::set<int> { reportedLatencyAt (0), reportedLatencyAt (1), reportedLatencyAt (2) }));

    for (const auto& r : records)
    {
        EXPECT_EQ (r.counts.total(), 0) << "block " << r.index << ": " << r.numSamples << " samples, " << r.numChannels
                                        << " channels, " << r.counts.allocations << " allocations, "
                                        << r.counts.releases << " releases";
    }
}

INSTANTIATE_TEST_SUITE_P (Setups, AllocationSession,
                          ::testing::Values (RunSetup { 48000.0, 512 }, RunSetup { 44100.0, 64 },
                                             RunSetup { 96000.0, 1024 }));
