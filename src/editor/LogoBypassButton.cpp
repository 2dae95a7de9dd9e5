/*
 * Draws a toggle button as an emblem with a halo behind it, where toggle state on means bypassed.
 * paintButton takes the rectangle from logoArea and the glow from haloColour, then lays the badge
 * on top when bypassed. The editor sets the normal image once, and the double-size one again
 * whenever it picks images for a scale.
 */
#include "editor/LogoBypassButton.h"

LogoBypassButton::LogoBypassButton (const juce::String& buttonName)
    : juce::Button (buttonName)
{
}

LogoBypassButton::~LogoBypassButton() = default;

void LogoBypassButton::setImage (const juce::Image& emblem)
{
    image = emblem;
    repaint();
}

void LogoBypassButton::setImage2x (const juce::Image& emblem2x)
{
    image2x = emblem2x;
    repaint();
}

juce::Colour LogoBypassButton::haloColour (bool bypassed, bool highlighted)
{
    if (bypassed)
        return bypassRed.withAlpha (highlighted ? 0.35f : 0.18f);

    return HVX::Col::goldBright.withAlpha (highlighted ? 0.55f : 0.32f);
}

// Needs a valid emblem, since its height is a divisor; paintButton returns before calling this
// when there is none.
juce::Rectangle<float> LogoBypassButton::logoArea (juce::Rectangle<float> bounds, const juce::Image& emblem,
                                                   bool pressed)
{
    const auto aspect = (float) emblem.getWidth() / (float) emblem.getHeight();
    const auto w = bounds.getWidth(), h = bounds.getHeight();

    // Fits by the tighter side: a square emblem in 64 by 32 would be 64 high at full width, so it
    // becomes 32 by 32.
    auto area = w / aspect > h ? juce::Rectangle<float> (aspect * h, h) : juce::Rectangle<float> (w, w / aspect);
    area = area.withCentre (bounds.getCentre());

    if (pressed)
        area = area.withSizeKeepingCentre (juce::jmax (0.0f, area.getWidth() - 2.0f),
                                           juce::jmax (0.0f, area.getHeight() - 2.0f));

    return area;
}

void LogoBypassButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Without the normal image nothing is drawn, not even the badge.
    if (! image.isValid())
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto bypassed = getToggleState();
    // Measured from the normal image even when the larger one is drawn, so both land in the same
    // rectangle.
    const auto logo = logoArea (bounds, image, shouldDrawButtonAsDown);
    const auto centre = logo.getCentre();

    g.setGradientFill (juce::ColourGradient (haloColour (bypassed, shouldDrawButtonAsHighlighted), centre,
                                             juce::Colours::transparentBlack,
                                             centre.translated (0.0f, 0.9f * logo.getHeight()), true));
    g.fillEllipse (logo.expanded (8.0f));

    g.setOpacity (bypassed ? 0.35f : 1.0f);
    const auto scale = (float) g.getInternalContext().getPhysicalPixelScaleFactor();
    g.drawImage (EditorImages::forScale (image, image2x, scale), logo, juce::RectanglePlacement::centred);
    g.setOpacity (1.0f);

    if (bypassed)
    {
        // The bottom 11 px, or the full height of a button shorter than that.
        const auto badge = bounds.withTop (bounds.getBottom() - juce::jmin (bounds.getHeight(), 11.0f));
        g.setColour (juce::Colours::black.withAlpha (0.65f));
        g.fillRoundedRectangle (badge.reduced (1.0f), 2.0f);
        g.setColour (HVX::Col::goldBright);
        g.setFont (HVX::makeFont (8.5f, true, 0.15f));
        g.drawText ("BYPASS", badge, juce::Justification::centred, true);
    }
}
