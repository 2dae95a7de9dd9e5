#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class SaturatorProcessor;

// The plug-in window. Until the full panel lands, every parameter is reachable
// through a plain control bound to it. Attachments listen to the parameters
// themselves, so automation arriving on the audio thread while the window opens
// or closes never meets a half-built or dying listener.
class SaturatorEditor : public juce::AudioProcessorEditor
{
public:
    explicit SaturatorEditor (SaturatorProcessor& owner);
    ~SaturatorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct ParameterRow;

    std::vector<std::unique_ptr<ParameterRow>> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturatorEditor)
};
