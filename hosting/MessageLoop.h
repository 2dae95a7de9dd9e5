#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace emberline
{

// Runs the message loop for a while, or until the condition holds (false once
// timeoutMs has passed without it), so the plug-in's posted messages and timers,
// its latency reports among them, reach the host. Message thread only.
void pumpMessagesFor (int milliseconds);
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs = 2000);

} // namespace emberline
