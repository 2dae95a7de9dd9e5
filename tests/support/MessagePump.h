#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The message thread's own dispatch step; the test binary's main thread is the message thread.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace emberline::test
{
// Delivers every message already posted (async updates such as latency reports), then returns.
inline void pumpMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace emberline::test
