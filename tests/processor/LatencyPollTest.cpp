// One latency poll for the whole process, visiting every live instance.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "ProcessorTestSupport.h"
#include "SharedLatencyPoll.h"
#include "support/ReportedLatency.h"

using namespace emberline::test;

TEST (LatencyPoll, EveryInstanceSharesTheOnePoll)
{
    juce::SharedResourcePointer<SharedLatencyPoll> poll;
    ASSERT_TRUE (poll->isPolling());
    const int clientsBefore = poll->numClients();

    std::vector<std::unique_ptr<SaturatorProcessor>> instances;

    for (int i = 0; i < 6; ++i)
        instances.push_back (std::make_unique<SaturatorProcessor>());

    // Six instances and this test hold the same poll: one timer, however many instances.
    EXPECT_EQ (poll.getReferenceCount(), 7);
    EXPECT_EQ (poll->numClients(), clientsBefore + 6);

    instances.resize (2);
    EXPECT_EQ (poll.getReferenceCount(), 3);
    EXPECT_EQ (poll->numClients(), clientsBefore + 2);
    EXPECT_TRUE (poll->isPolling());
}

// Several instances switch oversampling while they play; the one poll brings each
// its own latency, and only that, through the message loop.
TEST (LatencyPoll, EveryInstanceReportsItsOwnSwitch)
{
    // From one choice to another whose latency differs (4x and 8x share theirs).
    const int starts[] = { 1, 0, 2, 0 };
    const int choices[] = { 0, 1, 0, 2 };
    std::vector<std::unique_ptr<SaturatorProcessor>> instances;
    std::vector<std::unique_ptr<HostRecorder>> hosts;

    for (size_t i = 0; i < std::size (choices); ++i)
    {
        instances.push_back (std::make_unique<SaturatorProcessor>());
        auto& p = *instances.back();
        setPlain (p, "oversampling", (float) starts[i]);
        p.prepareToPlay (48000.0, 256);
        ASSERT_NE (reportedLatencyAt (starts[i]), reportedLatencyAt (choices[i]));
        hosts.push_back (std::make_unique<HostRecorder> (p));
        setPlain (p, "oversampling", (float) choices[i]);
    }

    // Long enough for the processed path to fade out and the switch to happen.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 10; ++block)
    {
        for (auto& p : instances)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
        }
    }

    const auto allReported = [&] {
        for (auto& host : hosts)
            if (host->latencyReports.empty())
                return false;

        return true;
    };

    for (int i = 0; i < 100 && ! allReported(); ++i)
        pumpMessagesFor (10);

    for (size_t i = 0; i < instances.size(); ++i)
    {
        SCOPED_TRACE (i);
        const int expected = reportedLatencyAt (choices[i]);
        EXPECT_EQ (instances[i]->getLatencySamples(), expected);
        EXPECT_EQ (hosts[i]->latencyReports, std::vector<int> { expected });
    }
}
