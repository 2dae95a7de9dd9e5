#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the window paints behind its controls: brushed metal with a vignette and a
// bevel, the header with the wordmark and titles, the gold separator, the recessed
// knob panel and the footer's product line. A missing image drops only its own part.
namespace EditorBackground
{
struct Areas
{
    juce::Rectangle<int> header, knobSection, footer;
};

void paint (juce::Graphics&, juce::Rectangle<int> window, const Areas&, const juce::Image& panelImage,
            const juce::Image& brandLogo);

// Where the wordmark goes in the header: aspect kept, at most 220 px wide.
juce::Rectangle<float> wordmarkArea (juce::Rectangle<int> header, const juce::Image& brandLogo);
} // namespace EditorBackground
