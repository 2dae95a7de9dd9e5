#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

// A float parameter whose text-to-value conversion never hands a host a NaN: text that
// reads as no finite number ("nan", "inf", "1e999") leaves the value as it is. The
// framework's VST 3 client reports every such conversion as a success, so keeping the
// value is the one refusal a host can be given. Any other text converts as the
// framework's own float parameter converts it.
class FloatParameter : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

private:
    float getValueForText (const juce::String& text) const override
    {
        const auto plain = text.getFloatValue(); // the framework's own reading of the text
        return convertTo0to1 (std::isfinite (plain) ? plain : get());
    }
};
