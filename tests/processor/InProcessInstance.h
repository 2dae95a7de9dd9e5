/*
 * Lets the shared instance tests run against a SaturatorProcessor held directly as a member. Each
 * override forwards to the processor or its parameter tree, in plain or normalised units as its
 * name says. The InstanceKind at the end pairs a label with a factory, and each call of that
 * factory builds a fresh instance.
 */
#pragma once

// The processor in this process, driven through its parameters as a host drives it.

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"
#include "instance/InstanceUnderTest.h"

namespace emberline::test
{
class InProcessInstance : public InstanceUnderTest
{
public:
    // The qualified name is needed because this member hides the free function of the same name.
    void setPlain (const char* id, float plainValue) override { test::setPlain (processor, id, plainValue); }

    void setNormalised (const char* id, float value) override
    {
        processor.apvts.getParameter (id)->setValueNotifyingHost (value);
    }

    float plain (const char* id) override { return raw (processor, id); }
    float normalised (const char* id) override { return processor.apvts.getParameter (id)->getValue(); }
    bool hostKeepsTheValueItSent() const override { return false; }

    float valueForText (const char* id, const juce::String& text) override
    {
        return processor.apvts.getParameter (id)->getValueForText (text);
    }

    juce::MemoryBlock saveState() override
    {
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        return state;
    }

    void restoreState (const juce::MemoryBlock& state) override
    {
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    void prepare (double sampleRate, int blockSize) override { processor.prepareToPlay (sampleRate, blockSize); }
    void process (juce::AudioBuffer<float>& buffer) override { processor.processBlock (buffer, midi); }

    SaturatorProcessor processor;
    juce::MidiBuffer midi;
};

// Being inline, this is one object even when several test sources include the header.
inline const InstanceKind inProcessInstance { "SaturatorProcessor",
                                              [] { return std::make_unique<InProcessInstance>(); } };
} // namespace emberline::test
