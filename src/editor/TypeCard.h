#pragma once

#include "dsp/models/ModelFace.h"
#include "editor/HVXPalette.h"

#include <functional>

// One clickable card per saturation model: a line drawing of the model's namesake,
// its name and a one-line character. The card knows no parameter; a click only calls
// onClick, and the owner tells it whether it shows the active model.
class TypeCard : public juce::Component, public juce::SettableTooltipClient
{
public:
    // The icon is the model's own drawing (its face's); null draws none.
    TypeCard (const juce::String& title, const juce::String& subtitle, IconDrawing icon);
    ~TypeCard() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The model's line drawing, centred in area, in colour.
    void drawIcon (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour) const;

    // Whether the card shows the active model; repaints only when that changes.
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    bool isHovered() const noexcept { return hovered; }

    const juce::String& getTitle() const noexcept { return title; }
    const juce::String& getSubtitle() const noexcept { return subtitle; }
    IconDrawing getIcon() const noexcept { return icon; }

    std::function<void()> onClick;

private:
    const juce::String title;
    const juce::String subtitle;
    const IconDrawing icon;
    bool selected = false;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TypeCard)
};
