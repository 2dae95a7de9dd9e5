/*
 * Checks a clickable card that shows an icon, a title and a subtitle, through its state, its
 * callback and the pixels it paints. Mouse handlers are called directly with built events, so no
 * window or real pointer is involved. Paint tests render the card into an image before and after a
 * state change, then compare regions or count pixels near a palette colour. The fixture fixes the
 * card at 207 x 100, and the pixel coordinates in its tests depend on that size.
 */
#include "editor/TypeCard.h"

#include "dsp/models/Models.h"

#include <gtest/gtest.h>

namespace
{

// Also serves for presses, enters and exits. The event counts as dragged whenever position differs
// from downAt, so a release at (0, 0) with the default press point is a drag that must still
// click.
juce::MouseEvent releaseAt (TypeCard& card, juce::Point<float> position, juce::Point<float> downAt = { 100.0f, 50.0f })
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             juce::ModifierKeys(),
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &card,
             &card,
             now,
             downAt,
             now,
             1,
             position != downAt };
}

// The image starts out transparent, so an alpha of 0 afterwards means paint left that pixel
// untouched. The card needs its bounds set first, as they give the image its size.
juce::Image paintCard (TypeCard& card)
{
    juce::Image image (juce::Image::ARGB, card.getWidth(), card.getHeight(), true);
    juce::Graphics g (image);
    card.paint (g);
    return image;
}

// Exact comparison with no tolerance; the right and bottom edges are exclusive, and an empty area
// counts as equal.
bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Each channel must differ by less than tolerance, so with 24 a difference of 23 matches and 24
// does not. The alpha limit leaves out faint glows and soft edges of the same hue.
int pixelsOfColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 24)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += (std::abs (c.getRed() - colour.getRed()) < tolerance
                  && std::abs (c.getGreen() - colour.getGreen()) < tolerance
                  && std::abs (c.getBlue() - colour.getBlue()) < tolerance && c.getAlpha() > 200)
                     ? 1
                     : 0;
        }
    return n;
}

class TypeCardTest : public ::testing::Test
{
protected:
    TypeCardTest() { card.setBounds (0, 0, 207, 100); }

    // Must stay declared before card: members initialise in declaration order, and card's
    // initialiser reads it.
    const IconDrawing tape = modelEntry (ModelType::Tape).face.icon;
    TypeCard card { "TAPE", "Soft compression | smooth top", tape };

    // In the card's own coordinates at 207 x 100.
    const juce::Rectangle<int> iconArea { 13, 11, 181, 42 };
    // Starts where iconArea ends (11 + 42 = 53) and stops at 89, so both areas keep 11 px from the
    // top and bottom and 13 px from the sides, clear of the border.
    const juce::Rectangle<int> textArea { 13, 53, 181, 36 };
};

TEST_F (TypeCardTest, StartsUnselectedWithItsTextsAndAPointingHand)
{
    EXPECT_EQ (card.getTitle(), "TAPE");
    EXPECT_EQ (card.getSubtitle(), "Soft compression | smooth top");
    EXPECT_EQ (card.getIcon(), tape);
    EXPECT_FALSE (card.isSelected());
    EXPECT_FALSE (card.isHovered());
    EXPECT_EQ (card.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (TypeCardTest, ReleaseInsideCallsOnClickOnceAndOutsideNot)
{
    struct Case
    {
        juce::Point<float> at;
        int calls;
    };
    // The right and bottom edges are exclusive: 206.7 is inside although it rounds to 207, and
    // -0.3 is outside although it rounds to 0.
    const Case cases[] = {
        { { 100.0f, 50.0f }, 1 }, { { 0.0f, 0.0f }, 1 },     { { 206.0f, 99.0f }, 1 },
        { { 206.7f, 99.6f }, 1 }, { { -0.3f, 50.0f }, 0 }, // fractional positions are not rounded in
        { { 207.0f, 50.0f }, 0 }, { { 100.0f, 100.0f }, 0 }, { { -1.0f, 50.0f }, 0 },
        { { 100.0f, -1.0f }, 0 }, { { 400.0f, 300.0f }, 0 },
    };

    for (const auto& c : cases)
    {
        int calls = 0;
        // Set anew on each pass because it captures that pass's counter by reference.
        card.onClick = [&] { ++calls; };
        card.mouseDown (releaseAt (card, { 100.0f, 50.0f }));
        EXPECT_EQ (calls, 0) << "nothing happens on the press";
        card.mouseUp (releaseAt (card, c.at));
        EXPECT_EQ (calls, c.calls) << c.at.toString();
    }
}

TEST_F (TypeCardTest, WithoutACallbackAClickDoesNothing)
{
    card.onClick = nullptr;
    card.mouseUp (releaseAt (card, { 100.0f, 50.0f }));
    EXPECT_FALSE (card.isSelected());
}

TEST_F (TypeCardTest, ClickingTheSelectedCardCallsAgainAndChangesNothingItself)
{
    card.setSelected (true);
    const auto before = paintCard (card);
    int calls = 0;
    card.onClick = [&] { ++calls; };

    // Two releases without a press give two calls, so the click hangs on mouseUp alone.
    card.mouseUp (releaseAt (card, { 100.0f, 50.0f }));
    card.mouseUp (releaseAt (card, { 100.0f, 50.0f }));

    EXPECT_EQ (calls, 2);
    EXPECT_TRUE (card.isSelected());
    EXPECT_TRUE (samePixels (before, paintCard (card), card.getLocalBounds()));
}

TEST_F (TypeCardTest, HoverFollowsThePointer)
{
    card.mouseEnter (releaseAt (card, { 10.0f, 10.0f }));
    EXPECT_TRUE (card.isHovered());
    card.mouseExit (releaseAt (card, { 300.0f, 10.0f }));
    EXPECT_FALSE (card.isHovered());
}

TEST_F (TypeCardTest, SelectedCardIsLitInGold)
{
    const auto plain = paintCard (card);
    card.setSelected (true);
    const auto lit = paintCard (card);

    // Border at (3.5, 3.5) reduced: its top edge runs along y = 3..4.
    EXPECT_GT (pixelsOfColour (lit, { 20, 3, 160, 1 }, HVX::Col::goldBright, 40), 150);
    EXPECT_EQ (pixelsOfColour (plain, { 20, 3, 160, 1 }, HVX::Col::goldBright, 40), 0);

    // Icon in goldBright when selected, metalDark otherwise; the title turns to text colour.
    EXPECT_GT (pixelsOfColour (lit, iconArea, HVX::Col::goldBright), 60);
    EXPECT_EQ (pixelsOfColour (lit, iconArea, HVX::Col::metalDark), 0);
    EXPECT_GT (pixelsOfColour (plain, iconArea, HVX::Col::metalDark), 60);
    EXPECT_EQ (pixelsOfColour (plain, iconArea, HVX::Col::goldBright), 0);
    EXPECT_GT (pixelsOfColour (lit, { 13, 53, 181, 18 }, HVX::Col::text, 16), 20);

    // The halo fills the corners of the card only when selected.
    EXPECT_GT (lit.getPixelAt (3, 50).getAlpha(), 0);
    // x = 1 lies outside the border, where an unselected card paints nothing.
    EXPECT_EQ (plain.getPixelAt (1, 50).getAlpha(), 0);
}

TEST_F (TypeCardTest, HoverChangesOnlyHaloAndBorderAndNeverASelectedCard)
{
    const auto plain = paintCard (card);
    card.mouseEnter (releaseAt (card, { 10.0f, 10.0f }));
    const auto hovered = paintCard (card);

    EXPECT_FALSE (samePixels (plain, hovered, { 0, 0, 207, 5 }));
    EXPECT_TRUE (samePixels (plain, hovered, iconArea));
    EXPECT_TRUE (samePixels (plain, hovered, textArea));

    // The pointer has not left yet, so this picture has both states on; removing the hover
    // afterwards must not alter a pixel.
    card.setSelected (true);
    const auto selectedHovered = paintCard (card);
    card.mouseExit (releaseAt (card, { 300.0f, 10.0f }));
    EXPECT_TRUE (samePixels (selectedHovered, paintCard (card), card.getLocalBounds()));
}

TEST_F (TypeCardTest, EachModelHasItsOwnDrawingAndNoIconNone)
{
    // Every model's drawing, then a card without one.
    std::vector<juce::Image> drawings;
    // Runs one step past the last model; that extra pass takes nullptr instead of reading beyond
    // kModels. Texts and bounds are the same for all, so differences can come only from the icon.
    for (int i = 0; i <= kNumModelTypes; ++i)
    {
        TypeCard model ("TAPE", "Soft compression | smooth top", i < kNumModelTypes ? kModels[i].face.icon : nullptr);
        model.setBounds (card.getBounds());
        drawings.push_back (paintCard (model));
    }

    for (int i = 0; i < kNumModelTypes; ++i)
    {
        EXPECT_GT (pixelsOfColour (drawings[(size_t) i], iconArea, HVX::Col::metalDark), 60) << i;
        // j starts after i, so each pair is compared once, and its upper bound includes the card
        // without an icon.
        for (int j = i + 1; j <= kNumModelTypes; ++j)
            EXPECT_FALSE (samePixels (drawings[(size_t) i], drawings[(size_t) j], iconArea)) << i << " vs " << j;
    }

    const auto& none = drawings.back();
    EXPECT_EQ (pixelsOfColour (none, iconArea, HVX::Col::metalDark), 0);
    EXPECT_TRUE (samePixels (none, drawings[0], textArea));
}

TEST_F (TypeCardTest, InANarrowAreaTheCassetteOverhangsIt)
{
    // s is the width (20), so the body is 23 wide and reaches 1.5 px beyond each side.
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    juce::Graphics g (image);
    card.drawIcon (g, { 20.0f, 10.0f, 20.0f, 40.0f }, juce::Colours::white);

    // Column 19 is the first one left of the area. A 23 px body centred on 20 to 40 spans 18.5 to
    // 41.5 and covers that column fully, whereas a drawing kept within the area would leave it
    // empty.
    int outside = 0;
    for (int y = 0; y < 60; ++y)
        outside += image.getPixelAt (19, y).getAlpha() > 100 ? 1 : 0;
    EXPECT_GT (outside, 5);
}

} // namespace
