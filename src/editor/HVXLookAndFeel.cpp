/*
 * Paints buttons, combo boxes, level bars and rotary knobs, mostly in the palette's colours. The
 * draw methods work from their arguments and the control's state, except that drawRotarySlider
 * also reads knobStrip, which the editor replaces when it picks images for a new scale. The
 * constructor fills the colour table that stock drawing and drawComboBox look up, while the other
 * drawing here mostly names palette colours directly. frameCountOf and frameIndexFor turn a strip
 * and a knob position into the frame to copy.
 */
#include "editor/HVXLookAndFeel.h"

namespace HVX
{

namespace
{
juce::PathStrokeType knobStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Angles are in radians, clockwise from twelve o'clock. The final true starts a new sub-path at
// the arc's first point, so no line leads into it.
juce::Path arc (float cx, float cy, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return p;
}

// Track plus the three-layer gold value arc shared by both knob drawings.
void drawKnobArcs (juce::Graphics& g, juce::Rectangle<float> knob, float radius, float start, float end, float valueEnd)
{
    const auto kx = knob.getCentreX(), ky = knob.getCentreY();

    g.setColour (Col::metalDark.withAlpha (0.15f));
    g.strokePath (arc (kx, ky, radius, start, end), knobStroke (3.0f));

    // One path stroked three times, widest and faintest first, so the 9 and 6 px passes stay
    // visible as a glow around the 3 px gradient line.
    const auto value = arc (kx, ky, radius, start, valueEnd);
    g.setColour (Col::gold.withAlpha (0.12f));
    g.strokePath (value, knobStroke (9.0f));
    g.setColour (Col::gold.withAlpha (0.28f));
    g.strokePath (value, knobStroke (6.0f));
    g.setGradientFill (
        juce::ColourGradient (Col::gold, knob.getBottomLeft(), Col::goldBright, knob.getTopRight(), false));
    g.strokePath (value, knobStroke (3.0f));
}
} // namespace

LookAndFeel::LookAndFeel()
{
    // Zero alpha, so a slider's value box shows its text without frame or fill.
    const auto clear = juce::Colour (0x00000000);

    setColour (juce::Slider::textBoxTextColourId, Col::text);
    setColour (juce::Slider::textBoxOutlineColourId, clear);
    setColour (juce::Slider::textBoxBackgroundColourId, clear);
    setColour (juce::Label::textColourId, Col::text);
    setColour (juce::ComboBox::backgroundColourId, Col::bg);
    setColour (juce::ComboBox::textColourId, Col::text);
    setColour (juce::ComboBox::outlineColourId, Col::metalDark.withAlpha (0.6f));
    setColour (juce::ComboBox::arrowColourId, Col::gold);
    setColour (juce::PopupMenu::backgroundColourId, Col::panel);
    setColour (juce::PopupMenu::textColourId, Col::text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Col::gold);
    setColour (juce::PopupMenu::highlightedTextColourId, Col::bg);
    setColour (juce::TextButton::buttonColourId, Col::bg);
    setColour (juce::TextButton::textColourOffId, Col::text);
    setColour (juce::TextButton::textColourOnId, Col::bg);
    setColour (juce::TextEditor::backgroundColourId, Col::bg);
    setColour (juce::TextEditor::textColourId, Col::text);
    setColour (juce::TextEditor::highlightColourId, Col::gold.withAlpha (0.5f));
    setColour (juce::TextEditor::highlightedTextColourId, Col::text);
    setColour (juce::TextEditor::outlineColourId, Col::gold.withAlpha (0.6f));
    setColour (juce::TextEditor::focusedOutlineColourId, Col::goldBright);
    setColour (juce::CaretComponent::caretColourId, Col::goldBright);
    setColour (juce::BubbleComponent::backgroundColourId, Col::panel);
    setColour (juce::BubbleComponent::outlineColourId, Col::gold);
}

LookAndFeel::~LookAndFeel() = default;

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Half a pixel in, the 1 px outline centred on this edge stays inside the button instead of
    // being cut in half.
    const auto r = button.getLocalBounds().toFloat().reduced (0.5f);
    constexpr float corner = 5.0f;

    if (shouldDrawButtonAsDown)
    {
        g.setGradientFill (juce::ColourGradient::vertical (Col::goldBright, r.getY(), Col::gold, r.getBottom()));
        g.fillRoundedRectangle (r, corner);
        // Each branch ends by leaving the outline's colour set for the drawRoundedRectangle call
        // below.
        g.setColour (Col::gold);
    }
    else if (shouldDrawButtonAsHighlighted)
    {
        g.setColour (Col::gold.withAlpha (0.22f));
        g.fillRoundedRectangle (r, corner);
        g.setColour (Col::gold);
    }
    else
    {
        g.setColour (Col::bg);
        g.fillRoundedRectangle (r, corner);
        g.setColour (Col::metalDark.withAlpha (0.6f));
    }

    g.drawRoundedRectangle (r, corner, 1.0f);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    g.setFont (makeFont (13.0f, true, 0.05f));
    // Dark text on the pressed gold fill.
    g.setColour (shouldDrawButtonAsDown ? Col::bg : Col::text);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

// Draws from the origin, so the caller's context must already have the face's top left corner at
// 0, 0.
void LookAndFeel::drawComboBoxFace (juce::Graphics& g, float w, float h, bool focused, juce::Colour background,
                                    juce::Colour outline)
{
    constexpr float corner = 5.0f;

    g.setColour (background);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    g.setColour (focused ? Col::gold : outline);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), corner, 1.0f);

    juce::Path arrow;
    // A triangle 8 px wide and 5 px high, 12 px from the right edge; with h at 30 its base lies at
    // y 13 and its tip at 18.
    arrow.addTriangle (w - 20.0f, h * 0.5f - 2.0f, w - 12.0f, h * 0.5f - 2.0f, w - 16.0f, h * 0.5f + 3.0f);
    g.setColour (Col::gold);
    g.fillPath (arrow);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // The false leaves out focus held by a child: the outline turns gold only when the box itself
    // has it.
    drawComboBoxFace (g, (float) width, (float) height, box.hasKeyboardFocus (false),
                      box.findColour (juce::ComboBox::backgroundColourId),
                      box.findColour (juce::ComboBox::outlineColourId));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&) { return makeFont (14.0f, true, 0.0f); }

juce::Font LookAndFeel::getLabelFont (juce::Label& label)
{
    // A combo box draws its text through a label of its own: that text takes the box's font.
    if (auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent()))
        return getComboBoxFont (*box);

    return makeFont (12.0f, true, 0.12f);
}

// Draws vertical bars itself and hands the other styles to the base class. For a bar, sliderPos is
// a y coordinate in pixels, so a smaller value means a taller bar.
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    if (style != juce::Slider::LinearBarVertical)
    {
        // The framework's drawing reads the two extra positions only for two- and three-value sliders.
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    // The bar's highlight comes from a property stored on the slider; a slider without it is drawn
    // as inactive.
    const auto active = (bool) slider.getProperties().getWithDefault ("current", false);

    g.setColour (Col::bg);
    g.fillRoundedRectangle (fx, fy, fw, fh, 4.0f);
    g.setColour (Col::metalDark.withAlpha (0.18f));
    g.drawRoundedRectangle (fx + 0.5f, fy + 0.5f, juce::jmax (fw - 1.0f, 0.0f), juce::jmax (fh - 1.0f, 0.0f), 4.0f,
                            1.0f);

    // The bar stops 2 px above the slot's bottom: with y 0, height 100 and sliderPos 30, top is 30
    // and barHeight 68.
    const auto top = juce::jlimit (fy, fy + fh, sliderPos);
    const auto barHeight = (fy + fh - top) - 2.0f;

    // Negated so that a NaN height, which a NaN sliderPos causes by passing through jlimit, also
    // ends here. The slot is then left empty.
    if (! (barHeight > 1.0f))
        return;

    const juce::Rectangle<float> bar (fx + 2.0f, top, juce::jmax (fw - 4.0f, 0.0f), barHeight);

    if (active)
    {
        // Painted before the bar, so mainly the 3 px rim around it shows as glow.
        g.setColour (Col::goldBright.withAlpha (0.3f));
        g.fillRoundedRectangle (bar.expanded (3.0f), 5.0f);
    }

    const auto topColour = active ? Col::goldBright : Col::goldBright.withMultipliedBrightness (0.9f);
    const auto bottomColour = active ? Col::gold : Col::gold.darker (0.35f);
    g.setGradientFill (juce::ColourGradient::vertical (topColour, bar.getY(), bottomColour, bar.getBottom()));
    g.fillRoundedRectangle (bar, 3.0f);

    g.setColour (Col::metalLight.withAlpha (0.55f));
    g.fillRoundedRectangle (bar.getX(), top, bar.getWidth(), 2.0f, 1.0f);
}

int LookAndFeel::frameIndexFor (int frames, float sliderPosProportional) noexcept
{
    // A frame count of zero or less acts as one frame, giving last = 0 and index 0.
    const auto last = juce::jmax (frames, 1) - 1;
    // The added half makes the later cast round to the nearest frame: with 5 frames, position 0.6
    // gives 4 * 0.6 + 0.5 = 2.9, so frame 2.
    const auto v = (float) last * sliderPosProportional + 0.5f;

    // Clamp before converting, so a wild or NaN position cannot overflow the cast.
    if (! (v > 0.0f))
        return 0;

    // Positions at or past the end return last without reaching the cast.
    return v >= (float) last ? last : juce::jlimit (0, last, (int) v);
}

int LookAndFeel::frameCountOf (const juce::Image& strip) noexcept
{
    // Frames are square, so the width is also a frame's height: a strip of 64 by 640 holds 10. A
    // null image has width 0, which the test below keeps out of the division.
    const auto side = strip.getWidth();
    return side > 0 ? juce::jmax (1, strip.getHeight() / side) : 1;
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider&)
{
    // The 4 px margin makes room for the arc's halo: its centre line runs at half - 1 and the 9 px
    // stroke adds 4.5, reaching half + 3.5.
    const juce::Rectangle<float> area ((float) x + 4.0f, (float) y + 4.0f, (float) juce::jmax (width - 8, 0),
                                       (float) juce::jmax (height - 8, 0));
    const auto size = juce::jmin (area.getWidth(), area.getHeight());
    const auto square = juce::Rectangle<float> (size, size).withCentre (area.getCentre());
    const auto half = size * 0.5f;

    // 7 % on each side leaves the body 0.86 of the square. useImagesFor sizes the strip with the
    // same factor after taking off the same 8 px, so both places must change together or the drive
    // knob's frames are resampled at each repaint. For a slider 125 wide, size is 117 and the body
    // 100 px once truncated.
    const auto pad = size * 0.07f;
    const auto knob = square.reduced (pad);
    const auto knobSize = juce::jmax (size - 2.0f * pad, 0.0f);
    const auto kx = knob.getCentreX(), ky = knob.getCentreY();

    // Soft drop shadow under the knob.
    const auto shadowSize = juce::jmax (knobSize + 2.0f * (size * 0.05f), 0.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.65f), kx, ky,
                                             juce::Colours::transparentBlack, kx, ky + shadowSize * 0.6f, true));
    g.fillEllipse (juce::Rectangle<float> (shadowSize, shadowSize).withCentre ({ kx, ky + 3.0f }));

    const auto radius = half - 1.0f;

    if (knobStrip.isValid())
    {
        // The strip is sized in device pixels, so frameSide can exceed knobSize. The source
        // rectangle starts index frames down the strip, and drawImage fits that frame to the body.
        const auto frameSide = knobStrip.getWidth();
        const auto index = frameIndexFor (frameCountOf (knobStrip), sliderPosProportional);

        g.drawImage (knobStrip, (int) knob.getX(), (int) knob.getY(), (int) knobSize, (int) knobSize, 0,
                     index * frameSide, frameSide, frameSide, false);

        // The strip's art fixes the sweep, whatever the slider's own rotary range.
        drawKnobArcs (g, knob, radius, filmstripArcStart, filmstripArcStart + filmstripArcSweep,
                      filmstripArcStart + sliderPosProportional * filmstripArcSweep);
    }
    else
    {
        // With no artwork to match, the slider's own angles apply: with the 1.25 pi to 2.75 pi
        // that setupKnob sets, position 0.5 ends the arc at 2 pi, straight up.
        drawKnobArcs (g, knob, radius, rotaryStartAngle, rotaryEndAngle,
                      rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle));
    }
}

} // namespace HVX
