#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class SaturatorProcessor;

// The plug-in window. Until the full panel lands, every parameter is reachable
// through the framework's generic controls.
class SaturatorEditor : public juce::AudioProcessorEditor
{
public:
    explicit SaturatorEditor (SaturatorProcessor& owner);
    ~SaturatorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    SaturatorProcessor& processorRef;
    juce::GenericAudioProcessorEditor genericControls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturatorEditor)
};
