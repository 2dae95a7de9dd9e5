#pragma once

#include <juce_events/juce_events.h>

#include <algorithm>
#include <vector>

// One timer for the whole process that visits every live instance on the message
// thread, so its wake-ups no longer grow with the number of instances. Instances
// hold it through juce::SharedResourcePointer: it exists while any of them does.
class SharedLatencyPoll : private juce::Timer
{
public:
    // What the poll calls on each instance, on the message thread.
    struct Client
    {
        virtual ~Client() = default;
        virtual void pollFromMessageThread() = 0;
    };

    // A switch's latency reaches the host within about this long.
    static constexpr int intervalMilliseconds = 10;

    SharedLatencyPoll() { startTimer (intervalMilliseconds); }
    ~SharedLatencyPoll() override { stopTimer(); }

    void add (Client& client)
    {
        const juce::ScopedLock lock (clientsLock);
        clients.push_back (&client);
    }

    // Once this returns, the client is never visited again.
    void remove (Client& client)
    {
        const juce::ScopedLock lock (clientsLock);
        clients.erase (std::remove (clients.begin(), clients.end(), &client), clients.end());
    }

    int numClients() const
    {
        const juce::ScopedLock lock (clientsLock);
        return (int) clients.size();
    }

    bool isPolling() const { return isTimerRunning(); }

private:
    void timerCallback() override
    {
        const juce::ScopedLock lock (clientsLock);

        // By index: a visit may remove an instance from the list.
        for (size_t i = 0; i < clients.size(); ++i)
            clients[i]->pollFromMessageThread();
    }

    juce::CriticalSection clientsLock;
    std::vector<Client*> clients;

    JUCE_DECLARE_NON_COPYABLE (SharedLatencyPoll)
};
