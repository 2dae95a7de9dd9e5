#include "editor/VUMeter.h"
#include "editor/VuMeterScale.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Tick
{
    float level;
    int frame;
};

std::vector<Tick> run (VUMeter& meter, const std::vector<float>& peaks)
{
    std::vector<Tick> ticks;
    for (auto p : peaks)
    {
        meter.pushPeak (p);
        ticks.push_back ({ meter.getLevel(), meter.getFrameIndex() });
    }
    return ticks;
}

TEST (VUMeterBallistics, FromRestSinglePeakThenConstantFullScale)
{
    struct Case
    {
        const char* name;
        std::vector<float> peaks;
        std::vector<Tick> expected;
    };
    const Case cases[] = {
        { "single full-scale peak, then silence",
          { 1.0f, 0.0f, 0.0f, 0.0f },
          { { 0.7f, 110 }, { 0.595f, 102 }, { 0.50575f, 94 }, { 0.4298875f, 87 } } },
        { "constant full scale",
          { 1.0f, 1.0f, 1.0f, 1.0f },
          { { 0.7f, 110 }, { 0.91f, 122 }, { 0.973f, 126 }, { 0.9919f, 127 } } },
        { "a lower peak while falling mixes in",
          { 1.0f, 0.5f },
          { { 0.7f, 110 }, { 0.85f * 0.7f + 0.15f * 0.5f, 108 } } },
    };

    for (const auto& c : cases)
    {
        VUMeter meter;
        ASSERT_EQ (meter.getLevel(), 0.0f);
        ASSERT_EQ (meter.getFrameIndex(), 0);

        const auto ticks = run (meter, c.peaks);
        for (size_t i = 0; i < ticks.size(); ++i)
        {
            EXPECT_NEAR (ticks[i].level, c.expected[i].level, 1.0e-5f) << c.name << ", tick " << i;
            EXPECT_EQ (ticks[i].frame, c.expected[i].frame) << c.name << ", tick " << i;
        }
    }
}

TEST (VUMeterBallistics, SilenceDecaysByAFactorAndRestsOnFrameZeroBelowTheFloor)
{
    VUMeter meter;
    meter.pushPeak (1.0f);

    auto previous = meter.getLevel();
    int ticksToRest = 0;

    while (meter.getFrameIndex() > 0)
    {
        meter.pushPeak (0.0f);
        EXPECT_NEAR (meter.getLevel(), 0.85f * previous, 1.0e-7f);
        previous = meter.getLevel();
        ++ticksToRest;
        ASSERT_LT (ticksToRest, 100);
    }

    // Frame 0 from the first level under -23 dBFS on; the tick before was still above it.
    EXPECT_LT (meter.getLevel(), 0.0708f);
    EXPECT_GT (meter.getLevel() / 0.85f, 0.0707f);
    EXPECT_EQ (ticksToRest, 15); // 0.7 x 0.85^14 = 0.0720 still shows frame 1

    for (int i = 0; i < 200; ++i)
        meter.pushPeak (0.0f);

    EXPECT_EQ (meter.getFrameIndex(), 0);
    EXPECT_GE (meter.getLevel(), 0.0f);
}

// A strip of square frames, frame i filled with a red of 40 + 50 i.
juce::Image numberedStrip (int side, int frames)
{
    juce::Image strip (juce::Image::ARGB, side, side * frames, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour (juce::Colour ((juce::uint8) (40 + 50 * i), 10, 10));
        g.fillRect (0, i * side, side, side);
    }
    return strip;
}

// Feeds a steady level until the meter rests on the frame that shows it.
void settleOnFrame (VUMeter& meter, int frame)
{
    const auto db = VuMeterScale::floorDb * (1.0f - (float) frame / (float) VuMeterScale::lastFrame);
    const auto level = std::pow (10.0f, db / 20.0f);

    for (int tick = 0; tick < 200 && meter.getFrameIndex() != frame; ++tick)
        meter.pushPeak (level);

    ASSERT_EQ (meter.getFrameIndex(), frame);
}

juce::Image paintMeter (VUMeter& meter, int w, int h)
{
    meter.setBounds (0, 0, w, h);
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    meter.paint (g);
    return image;
}

TEST (VUMeterPaint, ShowsTheChosenFrameAsASquareWithTheCaptionBelow)
{
    VUMeter meter;
    meter.setImage (numberedStrip (20, 3));
    meter.setLabel ("IN");

    struct Case
    {
        int frameIndex;
        int shownFrame;
    };
    // Frames past the strip's end show its last frame.
    for (const auto& c : { Case { 1, 1 }, Case { 2, 2 }, Case { 127, 2 }, Case { 0, 0 } })
    {
        settleOnFrame (meter, c.frameIndex);
        const auto image = paintMeter (meter, 185, 205);

        EXPECT_EQ (image.getPixelAt (92, 92).getRed(), 40 + 50 * c.shownFrame) << c.frameIndex;
        EXPECT_EQ (image.getPixelAt (2, 183).getRed(), 40 + 50 * c.shownFrame) << c.frameIndex;
        EXPECT_EQ (image.getPixelAt (2, 186).getAlpha(), 0) << "below the dial, beside the caption";
    }

    // The caption sits in the bottom 20 px, centred.
    const auto image = paintMeter (meter, 185, 205);
    int captionPixels = 0;
    for (int y = 185; y < 205; ++y)
        for (int x = 0; x < 185; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                ++captionPixels;
                EXPECT_NEAR (x, 92, 20);
            }
    EXPECT_GT (captionPixels, 10);
}

TEST (VUMeterPaint, WiderThanTallStretchesTheFrameOverTheWholeMeter)
{
    VUMeter meter;
    meter.setImage (numberedStrip (20, 2));
    settleOnFrame (meter, 1);
    const auto image = paintMeter (meter, 300, 100);

    for (auto [x, y] : { std::pair { 0, 0 }, { 299, 0 }, { 299, 99 }, { 0, 99 }, { 150, 50 } })
        EXPECT_NEAR (image.getPixelAt (x, y).getRed(), 90, 2) << x << ", " << y;
}

TEST (VUMeterPaint, WithoutAnImageNothingIsDrawnNotEvenTheCaption)
{
    VUMeter meter;
    meter.setLabel ("OUT");
    settleOnFrame (meter, 50);
    const auto image = paintMeter (meter, 185, 205);

    for (int y = 0; y < 205; ++y)
        for (int x = 0; x < 185; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0u) << x << ", " << y;
}

TEST (VUMeterPaint, ClicksFallThrough)
{
    VUMeter meter;
    bool self = true, children = true;
    meter.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

} // namespace

namespace
{
// A strip of six 40 px frames over a grey dial: frame i carries a white bar (its needle)
// at x = 4 + 6 i, from y = 10 to 30, and a faint step of the dial's grey that changes
// from frame to frame, as the art's gradients do.
juce::Image barStrip()
{
    constexpr int side = 40, frames = 6;
    juce::Image strip (juce::Image::ARGB, side, side * frames, true);
    juce::Graphics g (strip);

    for (int i = 0; i < frames; ++i)
    {
        g.setColour (juce::Colour::greyLevel (0.5f + 0.004f * (float) i));
        g.fillRect (0, i * side, side, side);
        g.setColour (juce::Colours::white);
        g.fillRect (4 + 6 * i, i * side + 10, 2, 20);
    }

    return strip;
}

TEST (VUMeterRepaints, NeedleAreasHoldEachFramesNeedleOnly)
{
    const auto areas = VUMeter::findNeedleAreas (barStrip());
    ASSERT_EQ (areas.size(), 6u);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (areas[(size_t) i],
                   juce::Rectangle<int> (4 + 6 * i, 10, 2, 20).expanded (4).getIntersection ({ 0, 0, 40, 40 }))
            << "frame " << i;

    // Too few frames to tell a needle from the dial.
    juce::Image two (juce::Image::ARGB, 40, 80, true);
    EXPECT_TRUE (VUMeter::findNeedleAreas (two).empty());
}

TEST (VUMeterRepaints, AFrameChangeRepaintsBothNeedlesAtTheMetersSize)
{
    VUMeter meter;
    meter.setBounds (0, 0, 80, 100); // frames drawn at twice the strip's size, caption below
    meter.setImage (barStrip());

    // Without needle areas the whole dial repaints, never the caption.
    EXPECT_EQ (meter.changedArea (1, 3), juce::Rectangle<int> (0, 0, 80, 80));

    meter.setNeedleAreas (VUMeter::findNeedleAreas (barStrip()));
    const auto expected = juce::Rectangle<int> (6, 6, 22, 28) * 2; // frames 1 and 3, in strip pixels, doubled
    EXPECT_EQ (meter.changedArea (1, 3), expected.expanded (1));
    EXPECT_EQ (meter.changedArea (3, 1), expected.expanded (1));

    // Areas of another strip are not trusted.
    meter.setNeedleAreas (std::vector<juce::Rectangle<int>> (3));
    EXPECT_EQ (meter.changedArea (1, 3), juce::Rectangle<int> (0, 0, 80, 80));
}
} // namespace
