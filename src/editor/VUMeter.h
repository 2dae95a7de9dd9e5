#pragma once

#include "editor/CompactStrip.h"
#include "editor/HVXPalette.h"

#include <memory>
#include <vector>

// An analogue VU dial: one frame of the VU filmstrip chosen from the level, with a
// caption under it. Clicks fall through to the window.
class VUMeter : public juce::Component
{
public:
    VUMeter();
    ~VUMeter() override;

    // The strip shared with the window's other meter; the meter keeps one frame of its own.
    void setStrip (std::shared_ptr<const CompactStrip>);
    // The same from square frames stacked vertically.
    void setImage (const juce::Image& frames) { setStrip (CompactStrip::fromStrip (frames)); }
    void setLabel (const juce::String&);

    // One tick of the editor's 30 Hz timer with the peak taken since the last tick:
    // fast rise, slow fall, then the frame; repaints only when the frame changes.
    void pushPeak (float peak);

    void paint (juce::Graphics&) override;

    float getLevel() const noexcept { return level; }
    int getFrameIndex() const noexcept { return frameIndex; }
    const juce::String& getLabel() const noexcept { return label; }
    const CompactStrip* getStrip() const noexcept { return strip.get(); }

    // For each frame of a strip, in the frame's pixels, the area that holds its needle:
    // where it differs from two frames whose needles are far from its own and from each
    // other. Empty for a strip of fewer than three frames.
    static std::vector<juce::Rectangle<int>> findNeedleAreas (const juce::Image& strip);

    // Needle areas of the strip in use (findNeedleAreas): a frame change then repaints the
    // two needles' areas only. Without them (or for another strip) the whole dial repaints.
    void setNeedleAreas (std::vector<juce::Rectangle<int>> areas) { needleAreas = std::move (areas); }

    // What a change from one frame to another repaints, in the meter's coordinates.
    juce::Rectangle<int> changedArea (int fromFrame, int toFrame) const;

private:
    std::vector<juce::Rectangle<int>> needleAreas;
    std::shared_ptr<const CompactStrip> strip; // null draws nothing
    juce::Image shownFrame;                    // made from the strip
    int frameInImage = -1;
    juce::String label;
    float level = 0.0f; // smoothed linear peak, 1 = digital full scale
    int frameIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeter)
};
