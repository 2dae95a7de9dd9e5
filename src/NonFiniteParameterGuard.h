#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

// Puts a parameter that has been handed a value that is not a number (a careless
// host, a damaged project) straight back to its default, so the editor, the saved
// state and the engine see a number inside its range.
class NonFiniteParameterGuard : private juce::AudioProcessorParameter::Listener
{
public:
    explicit NonFiniteParameterGuard (juce::AudioProcessor& owner) : processor (owner)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~NonFiniteParameterGuard() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    // Message thread: tells the host the value of every parameter put back since the
    // last call. The value usually comes from inside the host's own call, where the
    // framework passes nothing back to it, so the host would otherwise keep its NaN.
    void announceCorrections()
    {
        const auto pending = corrected.exchange (0);

        for (int i = 0; i < kMaxParameters; ++i)
        {
            if ((pending & ((juce::uint64) 1 << i)) == 0)
                continue;

            if (auto* parameter = processor.getParameters()[i])
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (parameter->getValue());
                parameter->endChangeGesture();
            }
        }
    }

private:
    static constexpr int kMaxParameters = 64;

    // Called on whichever thread set the value, the audio thread included; only a
    // value that is not finite costs more than the test.
    void parameterValueChanged (int parameterIndex, float newValue) override
    {
        if (std::isfinite (newValue))
            return;

        if (auto* parameter = processor.getParameters()[parameterIndex])
        {
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

            if (parameterIndex < kMaxParameters)
                corrected.fetch_or ((juce::uint64) 1 << parameterIndex);
        }
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    std::atomic<juce::uint64> corrected { 0 };

    JUCE_DECLARE_NON_COPYABLE (NonFiniteParameterGuard)
};
