/*
 * Checks the custom look and feel by calling its drawing functions directly on off-screen images
 * and reading pixels back. The knob tests cover the choice of a filmstrip frame, the arc drawn
 * with a strip, and the fallback arcs drawn without one; the others cover combo boxes, text
 * buttons, vertical bars and fonts. Each drawing fixture owns a look and feel and a component, and
 * its draw helper returns a fresh image, so results differ only through the arguments and what was
 * set on those two objects. Sample points sit clear of antialiased edges, and colours that went
 * through blending are compared with a tolerance.
 */
#include "editor/HVXLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using HVX::LookAndFeel;

TEST (KnobFrameChoice, FollowsThePositionAndClampsOutside)
{
    struct Case
    {
        int frames;
        float pos;
        int expected;
    };
    // The index is (frames - 1) * pos + 0.5 truncated, kept within the strip. For 128 frames, 0.5
    // gives 63.5 + 0.5 = 64, 0.0039 gives 0.995 and so 0, and 0.004 gives 1.008 and so 1. NaN must
    // be caught before the conversion, since turning it into an int is undefined in C++.
    const Case cases[] = {
        { 128, 0.0f, 0 },
        { 128, 0.5f, 64 },
        { 128, 1.0f, 127 },
        { 128, -0.01f, 0 },
        { 128, 1.01f, 127 },
        { 128, -5.0f, 0 },
        { 128, 1.0e9f, 127 },
        { 128, 0.0039f, 0 },
        { 128, 0.004f, 1 }, // 127 * pos + 0.5 truncated
        { 128, std::numeric_limits<float>::quiet_NaN(), 0 },
        { 1, 0.0f, 0 },
        { 1, 0.7f, 0 },
        { 1, 1.0f, 0 },
        { 2, 0.49f, 0 },
        { 2, 0.5f, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LookAndFeel::frameIndexFor (c.frames, c.pos), c.expected) << c.frames << " frames at " << c.pos;
}

TEST (KnobFrameChoice, FrameCountComesFromTheStripsShape)
{
    // Frames are square and stacked vertically, so the count is height / width rounded down: 19200
    // / 150 = 128 and 299 / 150 = 1. The result never drops below 1, and a null image, whose width
    // is 0, must not reach the division.
    EXPECT_EQ (LookAndFeel::frameCountOf (juce::Image (juce::Image::ARGB, 150, 19200, true)), 128);
    EXPECT_EQ (LookAndFeel::frameCountOf (juce::Image (juce::Image::ARGB, 150, 100, true)), 1);
    EXPECT_EQ (LookAndFeel::frameCountOf (juce::Image (juce::Image::ARGB, 150, 299, true)), 1);
    EXPECT_EQ (LookAndFeel::frameCountOf (juce::Image (juce::Image::ARGB, 20, 200, true)), 10);
    EXPECT_EQ (LookAndFeel::frameCountOf (juce::Image()), 1);
}

// The alpha limit rejects the faint track and translucent fills, and the blue limit rejects white
// and silver.
bool isGold (juce::Colour c)
{
    return c.getFloatAlpha() > 0.6f && c.getFloatRed() > 0.75f && c.getFloatGreen() > 0.55f && c.getFloatBlue() < 0.3f;
}

// Knob drawn into 200 x 200: area (4, 4, 192, 192), centre (100, 100), arc radius 95.
class RotaryDrawing : public ::testing::Test
{
protected:
    static constexpr float twoPi = juce::MathConstants<float>::twoPi;

    // The default angles are 225 and 495 degrees, clockwise from the top as JUCE's rotary sliders
    // measure them. pos is passed on unchanged, so a test can go outside 0..1.
    juce::Image draw (float pos, float start = 1.25f * juce::MathConstants<float>::pi,
                      float end = 2.75f * juce::MathConstants<float>::pi)
    {
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, 0, 0, 200, 200, pos, start, end, slider);
        return image;
    }

    static juce::Colour onArc (const juce::Image& image, float angle)
    {
        // With angles clockwise from the top, x follows the sine and y the negative cosine: a
        // quarter turn is the point (195, 100). Subtracting 0.5 turns a coordinate into the index
        // of the pixel centred there.
        return image.getPixelAt (juce::roundToInt (100.0f + 95.0f * std::sin (angle) - 0.5f),
                                 juce::roundToInt (100.0f - 95.0f * std::cos (angle) - 0.5f));
    }

    // A strip whose frame i is filled with red = 2 i, so the shown frame can be read back.
    static juce::Image numberedStrip (int side, int frames)
    {
        juce::Image strip (juce::Image::ARGB, side, side * frames, true);
        juce::Graphics g (strip);
        for (int i = 0; i < frames; ++i)
        {
            // Red has 8 bits, so numbering works for up to 128 frames: 2 * 127 = 254.
            g.setColour (juce::Colour ((juce::uint8) (2 * i), 40, 200));
            g.fillRect (0, i * side, side, side);
        }
        return strip;
    }

    LookAndFeel lookAndFeel;
    juce::Slider slider;
};

TEST_F (RotaryDrawing, ShowsTheFrameOfThePosition)
{
    lookAndFeel.setKnobStrip (numberedStrip (150, 128));

    struct Case
    {
        float pos;
        int frame;
    };
    // Position 0.5 must read red 128 for frame 64. Positions slightly outside 0..1 stay on the end
    // frames.
    for (const auto& c :
         { Case { 0.0f, 0 }, Case { 0.5f, 64 }, Case { 1.0f, 127 }, Case { -0.05f, 0 }, Case { 1.05f, 127 } })
        EXPECT_EQ (draw (c.pos).getPixelAt (100, 100).getRed(), 2 * c.frame) << c.pos;
}

TEST_F (RotaryDrawing, ShortStripShowsItsOnlyFrameAtAnyPosition)
{
    // A strip less high than wide counts as a single frame, so the position must not move the
    // source area past its end.
    juce::Image strip (juce::Image::ARGB, 150, 100, true);
    strip.clear (strip.getBounds(), juce::Colour (0xff3355aa));
    lookAndFeel.setKnobStrip (strip);

    for (float pos : { 0.0f, 0.9f, 1.0f })
        EXPECT_EQ (draw (pos).getPixelAt (100, 60), juce::Colour (0xff3355aa)) << pos;
}

TEST_F (RotaryDrawing, FilmstripValueArcEndsAtThePosition)
{
    // A valid but fully transparent strip selects the filmstrip drawing without a knob body that
    // could hide or colour the arc.
    lookAndFeel.setKnobStrip (juce::Image (juce::Image::ARGB, 150, 19200, true));
    const auto start = LookAndFeel::filmstripArcStart, sweep = LookAndFeel::filmstripArcSweep;

    for (float pos : { 0.25f, 0.5f, 0.8f })
    {
        const auto image = draw (pos);
        const auto end = start + pos * sweep;
        // The samples keep their distance from the arc's ends: at radius 95, 0.1 rad is about 9.5
        // px and 0.15 rad about 14 px.
        EXPECT_TRUE (isGold (onArc (image, start + 0.1f))) << pos;
        EXPECT_TRUE (isGold (onArc (image, end - 0.1f))) << pos;
        EXPECT_FALSE (isGold (onArc (image, end + 0.15f))) << pos;
        // Beyond the value only the faint track remains.
        EXPECT_GT (onArc (image, end + 0.3f).getAlpha(), 0) << pos;
    }

    // Full position: the value covers the whole fixed sweep, even past the slider's own end angle.
    const auto full = draw (1.0f);
    EXPECT_TRUE (isGold (onArc (full, start + sweep - 0.1f)));
    EXPECT_FALSE (isGold (onArc (full, start + sweep + 0.15f)));

    // Zero: nothing gold along the sweep.
    const auto zero = draw (0.0f);
    // Steps of 0.2 rad are about 19 px along the arc, close enough to catch a value arc of any
    // notable length.
    for (float a = start + 0.15f; a < start + sweep; a += 0.2f)
        EXPECT_FALSE (isGold (onArc (zero, a))) << a;
}

TEST_F (RotaryDrawing, FallbackDrawsArcsOverTheSlidersOwnRange)
{
    // A new look and feel has no strip, which is what selects the fallback drawing.
    ASSERT_FALSE (lookAndFeel.getKnobStrip().isValid());
    const auto start = juce::degreesToRadians (225.0f), end = juce::degreesToRadians (495.0f);

    const auto full = draw (1.0f, start, end);
    EXPECT_TRUE (isGold (onArc (full, start + 0.1f)));
    EXPECT_TRUE (isGold (onArc (full, end - 0.1f)));
    EXPECT_FALSE (isGold (onArc (full, end + 0.15f)));

    // The track spans 225..495 degrees, not the filmstrip's wider sweep.
    const auto half = draw (0.5f, start, end);
    // Half of the 270 degree range ends at 225 + 135 = 360 degrees. So 355 lies inside the value
    // and 368 beyond it, while 485 is still on the track that ends at 495.
    EXPECT_TRUE (isGold (onArc (half, juce::degreesToRadians (355.0f))));
    EXPECT_FALSE (isGold (onArc (half, juce::degreesToRadians (368.0f))));
    EXPECT_GT (onArc (half, juce::degreesToRadians (485.0f)).getAlpha(), 0);

    // At 219 degrees only the filmstrip's track (from 215) is drawn.
    const auto beforeStart = juce::degreesToRadians (219.0f);
    // Serves as the baseline instead of an assumed 0, since the drop shadow may also leave some
    // alpha here.
    const auto fallbackAlpha = onArc (half, beforeStart).getAlpha();
    lookAndFeel.setKnobStrip (juce::Image (juce::Image::ARGB, 150, 19200, true));
    EXPECT_GT (onArc (draw (0.5f, start, end), beforeStart).getAlpha(), fallbackAlpha + 20);
    // An empty image brings back the fallback, which the centre check below needs.
    lookAndFeel.setKnobStrip ({});

    // No body: the centre shows only the drop shadow.
    EXPECT_LT (draw (0.5f, start, end).getPixelAt (100, 100).getBrightness(), 0.05f);
}

// Composite of a colour over an opaque background, as the renderer does it.
juce::Colour over (juce::Colour top, juce::Colour bottom) { return bottom.overlaidWith (top); }

// The tolerance applies to each channel, alpha included, and absorbs the rounding of 8-bit
// blending. The channels are unsigned bytes but are promoted to int, so the differences can go
// negative before std::abs.
bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}

TEST (ComboBoxDrawing, OutlineTurnsGoldWithFocus)
{
    const auto outline = HVX::Col::metalDark.withAlpha (0.6f);

    for (bool focused : { false, true })
    {
        juce::Image image (juce::Image::ARGB, 120, 30, true);
        {
            // The inner block destroys the Graphics before any pixel is read, because a renderer
            // that defers its drawing completes the image only then.
            juce::Graphics g (image);
            LookAndFeel::drawComboBoxFace (g, 120.0f, 30.0f, focused, HVX::Col::bg, outline);
        }

        // The unfocused outline has alpha 0.6, so the edge pixel holds its mix with the
        // background; the focused edge is compared with the gold itself.
        const auto expectedEdge = focused ? HVX::Col::gold : over (outline, HVX::Col::bg);
        EXPECT_TRUE (near (image.getPixelAt (60, 0), expectedEdge))
            << focused << " " << image.getPixelAt (60, 0).toString();
        EXPECT_TRUE (near (image.getPixelAt (0, 15), expectedEdge)) << focused;
        EXPECT_EQ (image.getPixelAt (40, 15), HVX::Col::bg) << focused;
        EXPECT_TRUE (near (image.getPixelAt (104, 15), HVX::Col::gold)) << "arrow";
        EXPECT_EQ (image.getPixelAt (104, 22), HVX::Col::bg) << "below the arrow";
    }
}

TEST (ComboBoxDrawing, UnfocusedBoxUsesItsOwnColours)
{
    LookAndFeel lookAndFeel;
    juce::ComboBox box;
    // Colours that the box does not set itself are looked up through its look and feel, so this
    // makes it answer with the custom ones.
    box.setLookAndFeel (&lookAndFeel);
    box.setSize (120, 30);

    juce::Image image (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (image);
        lookAndFeel.drawComboBox (g, 120, 30, false, 0, 0, 120, 30, box);
    }

    EXPECT_TRUE (near (image.getPixelAt (60, 0), over (HVX::Col::metalDark.withAlpha (0.6f), HVX::Col::bg)));
    EXPECT_EQ (image.getPixelAt (40, 15), HVX::Col::bg);
    // Detaches the look and feel before either object is destroyed.
    box.setLookAndFeel (nullptr);
}

class ButtonDrawing : public ::testing::Test
{
protected:
    ButtonDrawing()
    {
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (92, 32);
    }

    // JUCE expects no component to be using a look and feel when it is destroyed, so the button
    // lets go of it first.
    ~ButtonDrawing() override { button.setLookAndFeel (nullptr); }

    juce::Image draw (bool highlighted, bool down)
    {
        juce::Image image (juce::Image::ARGB, 92, 32, true);
        juce::Graphics g (image);
        // Red is the background colour a caller would hand over. The expected fills contain none
        // of it, so the drawing has to choose its colours from the button's state.
        lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, highlighted, down);
        lookAndFeel.drawButtonText (g, button, highlighted, down);
        return image;
    }

    // Darkest and brightest pixels of the text's middle row.
    static std::pair<float, float> textRange (const juce::Image& image)
    {
        // Each bound starts at the opposite extreme, so the first pixel replaces both. Columns 20
        // to 71 leave out the borders of the 92 px button.
        auto lo = 1.0f, hi = 0.0f;
        for (int x = 20; x < 72; ++x)
        {
            const auto b = image.getPixelAt (x, 16).getBrightness();
            lo = juce::jmin (lo, b);
            hi = juce::jmax (hi, b);
        }
        return { lo, hi };
    }

    LookAndFeel lookAndFeel;
    juce::TextButton button { "DELETE" };
};

TEST_F (ButtonDrawing, PressedIsGoldWithDarkText)
{
    // Both flags are set, as when the mouse presses a button it is over; the pressed look has to
    // win over the highlighted one.
    const auto image = draw (true, true);
    EXPECT_TRUE (isGold (image.getPixelAt (4, 4)));
    EXPECT_TRUE (isGold (image.getPixelAt (4, 27)));
    // Bright yellow at the top, deeper gold at the bottom.
    EXPECT_GT (image.getPixelAt (4, 3).getGreen(), image.getPixelAt (4, 28).getGreen());
    EXPECT_LT (textRange (image).first, 0.25f);
}

TEST_F (ButtonDrawing, ReleasedOverItIsTranslucentGoldWithLightText)
{
    const auto image = draw (true, false);
    const auto fill = image.getPixelAt (4, 16);
    EXPECT_NEAR (fill.getFloatAlpha(), 0.22f, 0.02f);
    // At alpha 0.22, about 56 of 255, one step in the premultiplied image is 255 / 56, roughly
    // 4.5, in the recovered colour. That is why the tolerance is 6 here instead of 3.
    EXPECT_TRUE (near (fill.withAlpha (1.0f), HVX::Col::gold, 6)) << fill.toString();
    EXPECT_TRUE (near (image.getPixelAt (46, 0), HVX::Col::gold)) << "outline";
    EXPECT_GT (textRange (image).second, 0.8f);
}

TEST_F (ButtonDrawing, IdleIsDarkWithASilverOutline)
{
    const auto image = draw (false, false);
    EXPECT_EQ (image.getPixelAt (4, 16), HVX::Col::bg);
    const auto edge = image.getPixelAt (46, 0);
    EXPECT_FALSE (isGold (edge)) << edge.toString();
    EXPECT_GT (edge.getBrightness(), 0.4f) << edge.toString();
    EXPECT_GT (textRange (image).second, 0.8f);
}

class BarDrawing : public ::testing::Test
{
protected:
    juce::Image draw (float sliderPos, bool current)
    {
        // The drawing reads this property from the slider to tell whether its bar is the current
        // one.
        slider.getProperties().set ("current", current);
        juce::Image image (juce::Image::ARGB, 20, 100, true);
        juce::Graphics g (image);
        // sliderPos is a y coordinate in pixels, so a smaller value means a taller bar: 100 is the
        // bottom edge and 40 fills the lower 60 rows.
        lookAndFeel.drawLinearSlider (g, 0, 0, 20, 100, sliderPos, 0.0f, 0.0f, juce::Slider::LinearBarVertical, slider);
        return image;
    }

    LookAndFeel lookAndFeel;
    juce::Slider slider;
};

TEST_F (BarDrawing, BarAtTheBottomShowsOnlyTheBackground)
{
    // Covers a position just above the bottom edge, one on it and one past it. None may leave a
    // sliver of bar or produce a rectangle of negative height.
    for (float pos : { 99.0f, 100.0f, 150.0f })
    {
        const auto image = draw (pos, true);
        EXPECT_EQ (image.getPixelAt (10, 97), HVX::Col::bg) << pos;
        EXPECT_EQ (image.getPixelAt (10, 50), HVX::Col::bg) << pos;
    }
}

TEST_F (BarDrawing, BarRisesToThePositionAndGlowsWhenCurrent)
{
    // The two images differ only in the "current" property, so any difference in brightness comes
    // from the glow.
    const auto active = draw (40.0f, true);
    const auto idle = draw (40.0f, false);

    EXPECT_EQ (active.getPixelAt (10, 20), HVX::Col::bg);
    EXPECT_TRUE (isGold (active.getPixelAt (10, 80)));
    EXPECT_TRUE (isGold (idle.getPixelAt (10, 60)));
    EXPECT_GT (active.getPixelAt (10, 95).getBrightness(), idle.getPixelAt (10, 95).getBrightness() + 0.1f);

    // The glow spills into the 2 px margin beside the bar only when current.
    EXPECT_GT (active.getPixelAt (1, 70).getRed(), idle.getPixelAt (1, 70).getRed() + 10);
}

TEST (Fonts, LabelsComboBoxesAndButtonsUseTheirOwnRecipes)
{
    LookAndFeel lookAndFeel;
    juce::Label label;
    juce::ComboBox box;

    struct Case
    {
        juce::Font font;
        float height;
        float kerning;
    };
    // The kerning factor is a proportion of the font height: 0.12 at height 12 adds 1.44 px after
    // each character. The last case calls makeFont directly with height, bold and kerning.
    for (const auto& c : { Case { lookAndFeel.getLabelFont (label), 12.0f, 0.12f },
                           Case { lookAndFeel.getComboBoxFont (box), 14.0f, 0.0f },
                           Case { HVX::makeFont (22.0f, true, 0.3f), 22.0f, 0.3f } })
    {
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning);
        EXPECT_TRUE (c.font.isBold());
        EXPECT_TRUE (c.font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName());
    }

    EXPECT_FALSE (HVX::makeFont (10.0f, false, 0.05f).isBold());
}

} // namespace
