#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <string>

#include "ParameterIds.h"
#include "Parameters.h"
#include "PluginProcessor.h"

namespace emberline::test
{
// A processor with helpers to set parameters the way a host does.
struct EngineHarness
{
    // Clean signal-path settings, so a test states only what it cares about.
    explicit EngineHarness (const std::map<std::string, float>& settings = {})
    {
        // Every default but the drive, which starts clean at 0 dB.
        for (const auto& p : Parameters::kAll)
            set (p.id, p.defaultValue);

        set (ParameterIds::drive, 0.0f);

        for (const auto& [id, value] : settings)
            set (id, value);
    }

    void set (const std::string& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Stores a raw value the parameter itself could never hold (out of range, between steps).
    void setRaw (const std::string& id, float rawValue) { processor.apvts.getRawParameterValue (id)->store (rawValue); }

    void prepare (double sampleRate, int blockSize)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        this->blockSize = blockSize;
    }

    void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }

    // Processes samples [start, start + length) of the buffer as one host block, in place.
    void process (juce::AudioBuffer<float>& buffer, int start, int length)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (view, midi);
    }

    // Processes the buffer from sample `from` to its end in consecutive host blocks of the given size.
    void processInBlocks (juce::AudioBuffer<float>& buffer, int hostBlock, int from = 0)
    {
        for (int start = from; start < buffer.getNumSamples(); start += hostBlock)
            process (buffer, start, juce::jmin (hostBlock, buffer.getNumSamples() - start));
    }

    void processInBlocks (juce::AudioBuffer<float>& buffer) { processInBlocks (buffer, blockSize); }

    // What the processor reports to the host.
    int latency() { return processor.getLatencySamples(); }

    SaturatorProcessor processor;
    juce::MidiBuffer midi;
    int blockSize = 512;
};
} // namespace emberline::test
