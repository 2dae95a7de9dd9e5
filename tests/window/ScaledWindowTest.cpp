// The window on a high-DPI screen: twice its size in device pixels, through the host's
// content scale or, where the host sends none, through the screen's Xft.dpi, with every
// control where it is drawn.

#include "WindowTestSupport.h"

namespace emberline::windowtest
{
namespace
{

const juce::Colour goldBright { 0xffffe600 };

// The lit card's border along its top edge, in the screenshot's device pixels.
int litBorderPixels (const juce::Image& shot, int cardX, float scale)
{
    const auto area = (juce::Rectangle<float> ((float) cardX + 20.0f, 132.0f, 167.0f, 3.0f) * scale).toNearestInt();
    return countPixels (shot, area, goldBright, 20);
}

class ScaledWindow : public WindowTest
{
protected:
    ScaledWindow() { contentScale = 2.0f; }

    void checkTwiceTheSizeWithControlsWhereDrawn()
    {
        EXPECT_EQ (window->getScreenBounds().getWidth(), 2000);
        EXPECT_EQ (window->getScreenBounds().getHeight(), 1120);

        movePointerAway();
        ASSERT_EQ (plain ("type"), 0.0f);
        EXPECT_GT (litBorderPixels (screenshot(), 24, 2.0f), 200);

        clickAt (346, 180); // the Tape card's middle, in layout pixels
        EXPECT_TRUE (pumpMessagesUntil ([&] { return plain ("type") == 1.0f; }, 4000)) << plain ("type");
        movePointerAway();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return litBorderPixels (screenshot(), 243, 2.0f) > 200; }, 4000));
        EXPECT_EQ (litBorderPixels (screenshot(), 24, 2.0f), 0);

        clickAt (955, 540); // the logo, bottom right
        EXPECT_TRUE (pumpMessagesUntil ([&] { return plain ("bypass") == 1.0f; }, 4000)) << plain ("bypass");

        // A drag up on the drive knob turns it up.
        const auto from = at (104, 360), to = at (104, 280);
        display->drag (from, to, 16, [] { pumpMessagesFor (20); });
        EXPECT_TRUE (pumpMessagesUntil ([&] { return plain ("drive") > 3.0f; }, 4000)) << plain ("drive");
    }
};

TEST_F (ScaledWindow, HostContentScaleOfTwoDoublesTheWindowAndClicksLandWhereDrawn)
{
    checkTwiceTheSizeWithControlsWhereDrawn();
}

// A screen of 192 dpi under a host that passes no scale.
class ScreenScaledWindow : public ScaledWindow
{
protected:
    ScreenScaledWindow()
    {
        contentScale = 1.0f;
        expectedScale = 2.0f;
    }

    void SetUp() override
    {
        display->setResources ("Xft.dpi:\t192\n");
        ScaledWindow::SetUp();
    }

    void TearDown() override
    {
        ScaledWindow::TearDown();
        display->setResources ({});
    }
};

TEST_F (ScreenScaledWindow, XftDpiOf192DoublesTheWindowAndClicksLandWhereDrawn)
{
    checkTwiceTheSizeWithControlsWhereDrawn();
}

} // namespace
} // namespace emberline::windowtest
