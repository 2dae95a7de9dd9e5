/*
 * Adapts a plug-in loaded from the built bundle to the interface the shared instance tests use.
 * Parameter calls go through HostedPlugin or straight to the hosted parameter, while state calls
 * exchange bare component state, which is unwrapped from the host's state on saving and wrapped
 * again on restoring. A failed load leaves the plugin pointer null and the other methods
 * dereference it unchecked, so loadHostedInstance tests loaded() and throws before handing an
 * instance out.
 */
#pragma once

// The built bundle through VST 3 hosting, driven as a DAW drives it.

#include "HostTestSupport.h"
#include "instance/InstanceUnderTest.h"

#include <stdexcept>

namespace emberline::hosttest
{
class HostedInstance : public test::InstanceUnderTest
{
public:
    HostedInstance()
        : plugin (loadBuiltPlugin())
    {
    }

    bool loaded() const { return plugin != nullptr; }

    void setPlain (const char* id, float plainValue) override
    {
        juce::String error;
        EXPECT_TRUE (plugin->setPlainValue (id, plainValue, error)) << error;
    }

    void setNormalised (const char* id, float value) override
    {
        parameter (id).parameter->setValueNotifyingHost (value);
    }

    float plain (const char* id) override { return plugin->getPlainValue (parameter (id)); }
    float normalised (const char* id) override { return parameter (id).parameter->getValue(); }
    bool hostKeepsTheValueItSent() const override { return true; }

    float valueForText (const char* id, const juce::String& text) override
    {
        return parameter (id).parameter->getValueForText (text);
    }

    juce::MemoryBlock saveState() override { return pluginStateData (plugin->getInstance()); }

    void restoreState (const juce::MemoryBlock& state) override
    {
        const auto hostState = hostStateWithComponentData (state);
        plugin->getInstance().setStateInformation (hostState.getData(), (int) hostState.getSize());
    }

    // The result is the latency in samples, so zero is acceptable and a negative number fails the
    // test.
    void prepare (double rate, int block) override { EXPECT_GE (plugin->prepare (rate, block), 0); }
    void process (juce::AudioBuffer<float>& buffer) override { plugin->getInstance().processBlock (buffer, midi); }

    const HostedParameter& parameter (const char* id) const
    {
        const auto* p = plugin->findParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    std::unique_ptr<HostedPlugin> plugin;
    juce::MidiBuffer midi;
};

inline std::unique_ptr<test::InstanceUnderTest> loadHostedInstance()
{
    auto instance = std::make_unique<HostedInstance>();

    // The load has failed the test already; this ends it.
    if (! instance->loaded())
        throw std::runtime_error ("the built bundle did not load");

    return instance;
}

// Holds the loader function and not an instance, so defining this constant loads no bundle.
inline const test::InstanceKind hostedInstance { "Vst3Bundle", loadHostedInstance };
} // namespace emberline::hosttest
