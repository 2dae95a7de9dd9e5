#pragma once

#include "editor/HVXPalette.h"

// An analogue VU dial: one frame of the VU filmstrip chosen from the level, with a
// caption under it. Clicks fall through to the window.
class VUMeter : public juce::Component
{
public:
    VUMeter();
    ~VUMeter() override;

    void setImage (const juce::Image&);
    void setLabel (const juce::String&);

    // One tick of the editor's 30 Hz timer with the peak taken since the last tick:
    // fast rise, slow fall, then the frame; repaints only when the frame changes.
    void pushPeak (float peak);

    void paint (juce::Graphics&) override;

    float getLevel() const noexcept { return level; }
    int getFrameIndex() const noexcept { return frameIndex; }
    const juce::String& getLabel() const noexcept { return label; }
    const juce::Image& getImage() const noexcept { return image; }

private:
    juce::Image image; // square frames stacked vertically; null draws nothing
    juce::String label;
    float level = 0.0f; // smoothed linear peak, 1 = digital full scale
    int frameIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeter)
};
