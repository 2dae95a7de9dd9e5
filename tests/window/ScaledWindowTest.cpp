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

// One frame of a filmstrip drawn into a square of the given side, as the knobs draw it.
juce::Image frameAt (const juce::Image& strip, int index, int side)
{
    juce::Image out (juce::Image::RGB, side, side, true);
    juce::Graphics g (out);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    const auto frameSide = strip.getWidth();
    g.drawImage (strip, 0, 0, side, side, 0, index * frameSide, frameSide, frameSide, false);
    return out;
}

// Mean difference per channel over the disc of this radius around the centre of both.
double discDifference (const juce::Image& shot, juce::Point<int> shotCentre, const juce::Image& reference, int radius)
{
    double sum = 0.0;
    int n = 0;
    const auto c = reference.getBounds().getCentre();

    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            if (dx * dx + dy * dy > radius * radius)
                continue;

            const auto p = shot.getPixelAt (shotCentre.x + dx, shotCentre.y + dy);
            const auto q = reference.getPixelAt (c.x + dx, c.y + dy);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                   + std::abs (p.getBlue() - q.getBlue());
            n += 3;
        }

    return sum / n;
}

TEST_F (ScaledWindow, KnobsDrawTheFramesOfTheStripAtTwiceTheSize)
{
    movePointerAway();
    const auto shot = screenshot();
    const auto resources = juce::File (EMBERLINE_SOURCE_DIR).getChildFile ("resources");
    const auto strip2x = juce::ImageFileFormat::loadFrom (resources.getChildFile ("knob_strip_2x.png"));
    const auto strip1x = juce::ImageFileFormat::loadFrom (resources.getChildFile ("knob_strip.png"));
    ASSERT_EQ (strip2x.getWidth(), 300);
    ASSERT_EQ (strip2x.getHeight(), 300 * 128);

    // The drive knob's body: the layout's (54, 310, 100, 100), twice that on the screen.
    const auto* drive = plugin->findParameter ("drive");
    ASSERT_NE (drive, nullptr);
    const auto index = (int) (127.0f * drive->parameter->getValue() + 0.5f);
    const juce::Point<int> centre { 208, 720 };

    const auto sharp = discDifference (shot, centre, frameAt (strip2x, index, 200), 70);
    const auto upscaled = discDifference (shot, centre, frameAt (strip1x, index, 200), 70);
    EXPECT_LT (sharp, 0.5) << "frame " << index;
    EXPECT_LT (sharp * 2.0, upscaled) << "frame " << index;
}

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
