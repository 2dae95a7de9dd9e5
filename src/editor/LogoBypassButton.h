#pragma once

#include "editor/EditorImages.h"
#include "editor/HVXPalette.h"

// The maker's emblem as the bypass switch: it glows gold while the effect runs, and
// dims, glows red and carries a "BYPASS" badge while the toggle state is on (bypassed).
class LogoBypassButton : public juce::Button
{
public:
    explicit LogoBypassButton (const juce::String& buttonName = "Bypass");
    ~LogoBypassButton() override;

    void setImage (const juce::Image&);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The one colour outside the palette.
    static inline const juce::Colour bypassRed { 0xffcc2222 };

    static juce::Colour haloColour (bool bypassed, bool highlighted);

    // Where the emblem is drawn: aspect kept, centred, 1 px smaller on every side while pressed.
    static juce::Rectangle<float> logoArea (juce::Rectangle<float> bounds, const juce::Image& emblem, bool pressed);

    const juce::Image& getImage() const noexcept { return image; }

    // The emblem at twice the size, for screens of a pixel scale above 1.
    void setImage2x (const juce::Image& emblem2x);

private:
    juce::Image image, image2x;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LogoBypassButton)
};
