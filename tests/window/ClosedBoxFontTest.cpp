// The closed boxes draw their text in the box font (14 px bold, no extra spacing), not in
// the captions' smaller, wider-spaced label font.

#include "WindowTestSupport.h"

namespace emberline::windowtest
{
namespace
{

juce::Font withStyle (float height, float kerning)
{
    return juce::Font (height, juce::Font::bold).withExtraKerningFactor (kerning);
}

// Width and height of the light pixels of an area.
juce::Point<int> inkSize (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto width = lightTextExtent (image, area).getLength();
    int top = area.getBottom(), bottom = area.getY() - 1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        if (! lightTextExtent (image, area.withY (y).withHeight (1)).isEmpty())
        {
            top = juce::jmin (top, y);
            bottom = juce::jmax (bottom, y);
        }

    return { width, juce::jmax (0, bottom - top + 1) };
}

// The text as this font draws it, off the screen, in the boxes' text colour, at the
// window's device pixels per layout pixel.
juce::Point<int> referenceInk (const juce::String& text, const juce::Font& font, float scale)
{
    const juce::Rectangle<int> layoutArea (200, 40);
    const auto deviceArea = (layoutArea.toFloat() * scale).toNearestInt();
    juce::Image image (juce::Image::RGB, deviceArea.getWidth(), deviceArea.getHeight(), true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colour (0xffeaeaea));
        g.setFont (font);
        g.drawText (text, layoutArea, juce::Justification::centred, false);
    }
    return inkSize (image, image.getBounds());
}

int distance (juce::Point<int> a, juce::Point<int> b) { return std::abs (a.x - b.x) + std::abs (a.y - b.y); }

class ClosedBoxFont : public HostScaleWindowTest
{
};

TEST_P (ClosedBoxFont, PresetBoxAndOversamplingBoxShowTheirTextInTheBoxFont)
{
    movePointerAway();
    ASSERT_EQ (presetName(), "Init (Clean)");
    const auto shot = screenshot();

    struct Case
    {
        const char* text;
        juce::Rectangle<int> area; // the box's text area, inside its outline and left of the arrow
    };
    const Case cases[] = {
        { "Init (Clean)", { 66, 86, 650, 28 } },
        { "4x", { 912, 150, 36, 26 } },
    };

    for (const auto& c : cases)
    {
        const auto drawn = inkSize (shot, inShot (c.area));
        const auto inBoxFont = referenceInk (c.text, withStyle (14.0f, 0.0f), contentScale);
        const auto inLabelFont = referenceInk (c.text, withStyle (12.0f, 0.12f), contentScale);

        // The same text in the same face: only placement on the pixel grid differs.
        EXPECT_LE (distance (drawn, inBoxFont), 2)
            << c.text << ": " << drawn.toString() << " vs " << inBoxFont.toString();
        EXPECT_LT (distance (drawn, inBoxFont), distance (drawn, inLabelFont))
            << c.text << ": the label font gives " << inLabelFont.toString();
    }
}

INSTANTIATE_TEST_SUITE_P (HostScale, ClosedBoxFont, ::testing::Values (1.0f, 2.0f), scaleName);

} // namespace
} // namespace emberline::windowtest
