#pragma once

#include "editor/HVXPalette.h"

namespace HVX
{

// Draws every stock control of the editor: filmstrip knobs with a gold value arc,
// flat dark combo boxes, rounded buttons that turn gold, and gold level bars.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;

    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Frame of a strip with this many frames shown at a knob position (0..1, clamped).
    static int frameIndexFor (int frames, float sliderPosProportional) noexcept;

    // Number of square frames in a vertical strip; a strip shorter than wide is one frame.
    static int frameCountOf (const juce::Image& strip) noexcept;

    // The combo box's face: background, outline (gold while focused) and the arrow.
    static void drawComboBoxFace (juce::Graphics&, float width, float height, bool focused, juce::Colour background,
                                  juce::Colour outline);

    // Knob filmstrip; a null image draws the knobs as shadow and arcs only.
    void setKnobStrip (const juce::Image& strip) { knobStrip = strip; }
    const juce::Image& getKnobStrip() const noexcept { return knobStrip; }

    // The fixed sweep of the arcs drawn around a filmstrip knob (215 to 504.8 degrees).
    static constexpr float filmstripArcStart = 3.7524579f;
    static constexpr float filmstripArcSweep = 5.0579643f;

private:
    juce::Image knobStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace HVX
