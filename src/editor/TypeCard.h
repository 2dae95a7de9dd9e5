#pragma once

#include "editor/HVXPalette.h"

#include <functional>

// One clickable card per saturation model: a line drawing of the model's namesake,
// its name and a one-line character. The card knows no parameter; a click only calls
// onClick, and the owner tells it whether it shows the active model.
class TypeCard : public juce::Component, public juce::SettableTooltipClient
{
public:
    // In the order of the "type" parameter's choices. A fixed underlying type, so
    // any other value is a valid (drawn as nothing) icon rather than undefined.
    enum Icon : int
    {
        tube = 0,
        tape = 1,
        transformer = 2,
        transistor = 3
    };

    TypeCard (const juce::String& title, const juce::String& subtitle, Icon icon);
    ~TypeCard() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The model's line drawing, centred in area; a value outside the four draws nothing.
    void drawIcon (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour) const;

    // Whether the card shows the active model; repaints only when that changes.
    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    bool isHovered() const noexcept { return hovered; }

    std::function<void()> onClick;
    juce::String title;
    juce::String subtitle;
    Icon icon;

private:
    bool selected = false;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TypeCard)
};
