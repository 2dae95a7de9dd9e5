/*
 * Renders the logo bypass button into small off-screen images and reads pixels back to check its
 * halo, emblem and badge in the bypassed, highlighted and pressed states. Drawing goes through a
 * helper that sets the toggle state silently and calls the button's own paint routine, so no
 * window or mouse is needed. A fixture then attaches the button to the "bypass" parameter of a
 * real processor, simulates clicks and host changes, and runs the message loop before reading
 * either side. The sampled coordinates assume a 41 x 32 button with the half-white emblem, so
 * changing either one moves the points worth sampling.
 */
#include "editor/LogoBypassButton.h"

#include "PluginProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// An emblem of the window's aspect (40 x 32 in a 41 x 32 button): opaque white on the
// left half, transparent on the right, so the halo behind it shows there.
juce::Image halfWhiteEmblem()
{
    // The last argument clears the image, so the half that fillRect leaves alone stays fully
    // transparent.
    juce::Image emblem (juce::Image::ARGB, 40, 32, true);
    juce::Graphics g (emblem);
    g.setColour (juce::Colours::white);
    g.fillRect (0, 0, 20, 32);
    return emblem;
}

struct Look
{
    bool bypassed, highlighted, pressed;
};

// Leaves the button at this size and toggle state afterwards. dontSendNotification keeps listeners
// from hearing of the change, so painting a look does not count as a click.
juce::Image paintButton (LogoBypassButton& button, Look look)
{
    button.setSize (41, 32);
    button.setToggleState (look.bypassed, juce::dontSendNotification);
    juce::Image image (juce::Image::ARGB, 41, 32, true);
    juce::Graphics g (image);
    button.paintButton (g, look.highlighted, look.pressed);
    return image;
}

// Blue below 120 rejects the white emblem, and alpha above 200 rejects the bare halo, whose
// strongest tested alpha is 0.55, about 140 of 255.
bool isBadgeText (juce::Colour c)
{
    return c.getAlpha() > 200 && c.getRed() > 180 && c.getGreen() > 160 && c.getBlue() < 120;
}

int badgeTextPixels (const juce::Image& image)
{
    // Only the bottom 11 rows, 21 to 31, are searched.
    int n = 0;
    for (int y = 21; y < 32; ++y)
        for (int x = 0; x < 41; ++x)
            n += isBadgeText (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

TEST (LogoBypassButton, CreatedWithTheNameBypass) { EXPECT_EQ (LogoBypassButton().getName(), "Bypass"); }

TEST (LogoBypassButton, LogoAreaKeepsTheAspectAndShrinksWhilePressed)
{
    const auto emblem = juce::Image (juce::Image::ARGB, 320, 251, true);
    // The height limits the fit: 32 * 320 / 251 is about 40.8 wide, and the spare 0.2 px is split
    // between both sides, giving x = 0.1.
    const auto area = LogoBypassButton::logoArea ({ 0, 0, 41, 32 }, emblem, false);
    EXPECT_NEAR (area.getWidth(), 40.8f, 0.01f);
    EXPECT_FLOAT_EQ (area.getHeight(), 32.0f);
    EXPECT_NEAR (area.getX(), 0.1f, 0.01f);

    // Pressing takes 1 px off each side rather than rescaling: 40.8 becomes 38.8 and 32 becomes
    // 30. An exact aspect at height 30 would be about 38.2 wide.
    const auto pressed = LogoBypassButton::logoArea ({ 0, 0, 41, 32 }, emblem, true);
    EXPECT_NEAR (pressed.getWidth(), 38.8f, 0.01f);
    EXPECT_FLOAT_EQ (pressed.getHeight(), 30.0f);
    EXPECT_EQ (pressed.getCentre(), area.getCentre());

    // Taller than the emblem's aspect: full width, centred vertically; never below 0 when pressed.
    const auto tall = LogoBypassButton::logoArea ({ 0, 0, 32, 100 }, emblem, false);
    EXPECT_FLOAT_EQ (tall.getWidth(), 32.0f);
    EXPECT_NEAR (tall.getHeight(), 32.0f * 251.0f / 320.0f, 0.01f);
    EXPECT_FLOAT_EQ (tall.getCentreY(), 50.0f);
    // The fitted logo is 1 x 0.78 here, so taking 2 px from each dimension would make it negative;
    // the result must be empty instead.
    EXPECT_TRUE (LogoBypassButton::logoArea ({ 0, 0, 1, 1 }, emblem, true).isEmpty());
}

TEST (LogoBypassButton, FourLooks)
{
    LogoBypassButton button;
    button.setImage (halfWhiteEmblem());

    struct Case
    {
        Look look;
        juce::Colour halo;
        float haloAlpha;
    };
    const Case cases[] = {
        { { false, false, false }, HVX::Col::goldBright, 0.32f },
        { { false, true, false }, HVX::Col::goldBright, 0.55f },
        { { true, false, false }, LogoBypassButton::bypassRed, 0.18f },
        { { true, true, false }, LogoBypassButton::bypassRed, 0.35f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("bypassed ") + (c.look.bypassed ? "yes" : "no") + ", highlighted "
                      + (c.look.highlighted ? "yes" : "no"));

        EXPECT_EQ (LogoBypassButton::haloColour (c.look.bypassed, c.look.highlighted), c.halo.withAlpha (c.haloAlpha));

        const auto image = paintButton (button, c.look);

        // Halo, seen through the transparent half: 9.7 px from the centre (20.5, 16), it
        // fades towards transparent black reached 28.8 px (0.9 x the logo's height) away.
        const auto halo = image.getPixelAt (30, 14);
        // A linear fade measured from pixel centres, hence the .5 coordinates. It comes to about
        // 0.65, so a halo alpha of 0.32 should read about 0.21.
        const auto fade = 1.0f - std::hypot (30.5f - 20.5f, 14.5f - 16.0f) / 28.8f;
        EXPECT_NEAR (halo.getFloatAlpha(), c.haloAlpha * fade, 0.03f);
        // The green to red ratio identifies the colour whatever its alpha. ARGB images hold
        // premultiplied channels, so a faint pixel loses precision, which the 0.08 tolerance
        // absorbs.
        EXPECT_NEAR ((float) halo.getGreen() / (float) halo.getRed(), c.halo.getFloatGreen() / c.halo.getFloatRed(),
                     0.08f);

        // Emblem at full opacity while active, dimmed to 0.35 while bypassed.
        const auto emblem = image.getPixelAt (8, 8);
        if (c.look.bypassed)
        {
            // The dimmed emblem lies over the halo, so the combined alpha is 0.35 + 0.65 * h for a
            // halo alpha h. While highlighted h is about 0.18 here, which gives about 0.47.
            EXPECT_GT (emblem.getFloatAlpha(), 0.35f);
            EXPECT_LT (emblem.getFloatAlpha(), 0.55f);
        }
        else
        {
            EXPECT_EQ (emblem, juce::Colours::white);
        }

        // The badge's dark plate and its gold text only while bypassed.
        const auto plate = image.getPixelAt (5, 30); // under the text, inside the plate's corners
        if (c.look.bypassed)
        {
            EXPECT_LT (plate.getBrightness() * plate.getFloatAlpha(), 0.3f);
            EXPECT_GT (plate.getFloatAlpha(), 0.65f);
            EXPECT_GT (badgeTextPixels (image), 8);
        }
        else
        {
            // The point lies in the emblem's white half, so without a plate the bare emblem shows.
            EXPECT_EQ (plate, juce::Colours::white);
            EXPECT_EQ (badgeTextPixels (image), 0);
        }
    }
}

TEST (LogoBypassButton, PressingShrinksTheEmblemInEveryLook)
{
    LogoBypassButton button;
    button.setImage (halfWhiteEmblem());

    for (const auto bypassed : { false, true })
        for (const auto highlighted : { false, true })
        {
            const auto up = paintButton (button, { bypassed, highlighted, false });
            const auto down = paintButton (button, { bypassed, highlighted, true });

            // The top row belongs to the emblem only while it is not pressed.
            EXPECT_GT (up.getPixelAt (8, 0).getFloatAlpha(), 0.35f);
            // The pressed emblem starts 1 px lower, which leaves row 0 with no more than the halo,
            // while (8, 8) stays inside the emblem and keeps its alpha.
            EXPECT_LT (down.getPixelAt (8, 0).getFloatAlpha(), up.getPixelAt (8, 0).getFloatAlpha() - 0.1f);
            EXPECT_NEAR (down.getPixelAt (8, 8).getFloatAlpha(), up.getPixelAt (8, 8).getFloatAlpha(), 0.02f);
            // The badge depends on the bypass state alone, not on the press.
            EXPECT_EQ (badgeTextPixels (down) > 0, bypassed);
        }
}

TEST (LogoBypassButton, WithoutAnImageNothingIsDrawn)
{
    LogoBypassButton button;
    for (const auto bypassed : { false, true })
    {
        // Highlighted and pressed are both on, so an ARGB of 0 in each pixel also rules out a halo
        // or badge without an emblem.
        const auto image = paintButton (button, { bypassed, true, true });
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 41; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0u);
    }
}

// Bound to "bypass" as in the window: the toggle state shows and sets the parameter.
class LogoBypassBinding : public ::testing::Test
{
protected:
    LogoBypassBinding()
    {
        // Without this a click would leave the toggle state as it is, and the attachment would
        // have no change to pass on. The attachment comes last because creating it brings the
        // button to the parameter's current value.
        button.setClickingTogglesState (true);
        button.setImage (halfWhiteEmblem());
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.apvts, "bypass",
                                                                                             button);
    }

    // The attachment refers to both the button and the processor's parameters, so it has to go
    // while they still exist.
    ~LogoBypassBinding() override { attachment.reset(); }

    void click()
    {
        // triggerClick only posts a message; the click happens when the message loop runs.
        button.triggerClick();
        emberline::test::pumpMessages();
    }

    // Declared before the processor, so it is in place during the processor's construction and
    // outlives it.
    emberline::test::ScopedConfigHome configHome;
    SaturatorProcessor processor;
    emberline::test::HostRecorder host { processor };
    LogoBypassButton button;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

TEST_F (LogoBypassBinding, ClickTogglesTheParameterBothWaysAsGestures)
{
    ASSERT_FALSE (button.getToggleState());
    ASSERT_EQ (emberline::test::raw (processor, "bypass"), 0.0f);

    click();
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (emberline::test::raw (processor, "bypass"), 1.0f);
    // The look passed here repeats the current state, so painting does not disturb the toggle from
    // which the next click starts.
    EXPECT_GT (badgeTextPixels (paintButton (button, { true, false, false })), 0);

    click();
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (emberline::test::raw (processor, "bypass"), 0.0f);

    const auto bypassIndex = processor.apvts.getParameter ("bypass")->getParameterIndex();
    using Event = emberline::test::HostRecorder::Event;
    int begins = 0, ends = 0, changes = 0;
    // Two clicks should give two gestures of begin, change and end, on the bypass parameter alone.
    // The counts are compared, not the order of the events.
    for (const auto& e : host.events)
    {
        EXPECT_EQ (e.parameterIndex, bypassIndex);
        begins += e.kind == Event::begin ? 1 : 0;
        ends += e.kind == Event::end ? 1 : 0;
        changes += e.kind == Event::change ? 1 : 0;
    }
    EXPECT_EQ (begins, 2);
    EXPECT_EQ (ends, 2);
    EXPECT_EQ (changes, 2);
}

TEST_F (LogoBypassBinding, HostBypassShowsOnTheButton)
{
    emberline::test::setPlain (processor, "bypass", 1.0f);
    // Lets any update that the attachment deferred to the message thread arrive before the button
    // is read.
    emberline::test::pumpMessages();
    EXPECT_TRUE (button.getToggleState());

    emberline::test::setPlain (processor, "bypass", 0.0f);
    emberline::test::pumpMessages();
    EXPECT_FALSE (button.getToggleState());
}

} // namespace
