#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// Gives a parameter that has been handed a value that is not finite (a careless
// host) a number inside its range at once, so the editor, the saved state and the
// engine never see it: NaN counts as missing and takes the default; an infinity
// takes the nearest end, as the framework takes any other value beyond the range.
// The host is not told: the value comes from inside its own call, and a later
// report could overwrite a newer value of its own still on its way.
class NonFiniteParameterGuard : private juce::AudioProcessorParameter::Listener
{
public:
    explicit NonFiniteParameterGuard (juce::AudioProcessor& owner)
        : processor (owner)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }

    ~NonFiniteParameterGuard() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

private:
    // Called on whichever thread set the value, the audio thread included, from inside
    // the framework's notification of that parameter, which already holds the parameter's
    // re-entrant listener lock on this thread: the put-back waits for no other thread and
    // only repeats that notification with a finite value. Only a value that is not finite
    // costs more than the test.
    void parameterValueChanged (int parameterIndex, float newValue) override
    {
        if (std::isfinite (newValue))
            return;

        if (auto* parameter = processor.getParameters()[parameterIndex])
            parameter->setValueNotifyingHost (std::isnan (newValue) ? parameter->getDefaultValue()
                                                                    : (newValue > 0.0f ? 1.0f : 0.0f));
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (NonFiniteParameterGuard)
};
