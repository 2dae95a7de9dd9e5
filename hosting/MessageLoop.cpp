/*
 * Runs JUCE's dispatch loop on the calling thread; the waiting variant tests its condition first,
 * so one that already holds dispatches nothing, then again after every 10 ms slice.
 */
#include "MessageLoop.h"

namespace emberline
{

void pumpMessagesFor (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

} // namespace emberline
