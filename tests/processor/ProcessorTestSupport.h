/*
 * Support code for tests that drive the processor as a host would: it logs what the processor
 * announces, redirects the configuration directory, sets and reads parameters, and fills buffers.
 * Parameter writes take the host-notifying route, so an attached recorder logs them as change
 * events. Latency reports can be posted to the message thread, so a test runs the message loop
 * before it looks for them.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "support/MessagePump.h"

namespace emberline::test
{
// Everything a host sees of the processor: latency reports and parameter gestures.
struct HostRecorder : public juce::AudioProcessorListener
{
    struct Event
    {
        enum Kind
        {
            begin,
            change,
            end
        } kind;
        int parameterIndex;
    };

    // Records only what follows its construction, so attach it after any preparation whose latency
    // report should not count. The processor must outlive it, because the destructor unregisters
    // from it.
    explicit HostRecorder (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        events.push_back ({ Event::change, index });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::begin, index });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        events.push_back ({ Event::end, index });
    }

    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        // The latency is read during the callback, so each entry is the value the host would have
        // seen at that report.
        if (details.latencyChanged)
            latencyReports.push_back (p->getLatencySamples());
    }

    juce::AudioProcessor& processor;
    std::vector<Event> events;
    std::vector<int> latencyReports;
};

// Points the user application-data directory at a fresh temporary folder for one test.
class ScopedConfigHome
{
public:
    ScopedConfigHome()
        : root (juce::File::createTempFile ("emberline-config"))
    {
        // Copied into a string, because setting the variable below may invalidate the returned
        // pointer. An empty optional means it was unset, and the destructor then unsets it again.
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = std::string (old);

        root.createDirectory();
        setenv ("XDG_CONFIG_HOME", root.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedConfigHome()
    {
        if (previous)
            setenv ("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");

        root.deleteRecursively();
    }

    juce::File presetFolder() const
    {
        return root.getChildFile ("Halvex").getChildFile ("Emberline").getChildFile ("Presets");
    }

    const juce::File root;

private:
    std::optional<std::string> previous;
};

inline void setPlain (SaturatorProcessor& p, const juce::String& id, float plainValue)
{
    // The id must name an existing parameter, as the pointer is used unchecked.
    auto* parameter = p.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float raw (SaturatorProcessor& p, const juce::String& id) { return p.apvts.getRawParameterValue (id)->load(); }

// Runs the message loop for a while, so posted async updates (latency reports)
// reach the processor, retries included. The test's main thread is the message thread.
inline void deliverMessages (int milliseconds = 30) { pumpMessagesFor (milliseconds); }

inline void fillWithSine (juce::AudioBuffer<float>& buffer, int phaseOffset = 0)
{
    // The offset counts samples: offset 64 continues a 64-sample buffer without a jump. Channel 1
    // leads channel 0 by one radian.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, 0.5f * std::sin (0.05f * (float) (i + phaseOffset) + (float) c));
}

inline constexpr const auto& kParameterIds = ParameterIds::all;
} // namespace emberline::test
