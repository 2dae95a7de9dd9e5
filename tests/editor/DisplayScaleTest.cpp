#include <gtest/gtest.h>

#include "editor/DisplayScale.h"
#include "editor/EditorTestSupport.h"

namespace
{

TEST (DisplayScale, ComesFromTheXftDpiResource)
{
    struct Case
    {
        const char* resources;
        float scale;
    };
    const Case cases[] = {
        { "Xft.dpi:\t192\n", 2.0f },
        { "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5f },
        { "Xft.dpi: 120", 1.25f },
        { "  Xft.dpi :\t96\n", 1.0f },
        { "Xft.dpi:\t72\n", 1.0f },    // below the base: never smaller
        { "Xft.dpi:\t960\n", 4.0f },   // at most four pixels per point
        { "Xft.dpi:\tlarge\n", 1.0f }, // not a number
        { "Xft.dpi:\t-192\n", 1.0f },  // not a number of ours either
        { "Xft.dpiX:\t192\n", 1.0f },  // another resource
        { "*.dpi:\t192\n", 1.0f },     // not the resource the desktop sets
        { "", 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (DisplayScale::fromResources (c.resources), c.scale) << c.resources;
}

class EditorScale : public EditorTest
{
};

TEST_F (EditorScale, HostScaleScalesTheWholeWindowAndOneFallsBackToTheScreens)
{
    // Under the test's X server no Xft.dpi is set: the screen's scale is 1.
    EXPECT_FLOAT_EQ (editor->getPixelScale(), 1.0f);

    for (const auto scale : { 1.25f, 1.5f, 2.0f })
    {
        editor->setScaleFactor (scale);
        EXPECT_FLOAT_EQ (editor->getPixelScale(), scale);

        // The layout stays in logical pixels; the transform scales every bound with it.
        EXPECT_EQ (editor->getLocalBounds(), juce::Rectangle<int> (0, 0, 1000, 560));
        const auto onScreen = editor->getBoundsInParent();
        EXPECT_EQ (onScreen.getWidth(), juce::roundToInt (1000.0f * scale)) << scale;
        EXPECT_EQ (onScreen.getHeight(), juce::roundToInt (560.0f * scale)) << scale;

        const auto card = editor->getLocalArea (&editor->getTypeCard (1), editor->getTypeCard (1).getLocalBounds());
        const auto cardInParent = card.toFloat().transformedBy (editor->getTransform());
        EXPECT_NEAR (cardInParent.getX(), 243.0f * scale, 0.01f);
        EXPECT_NEAR (cardInParent.getWidth(), 207.0f * scale, 0.01f);

        // Painted at that scale, the meters draw a strip with frames of their size in device pixels.
        const auto shot = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
        EXPECT_EQ (shot.getWidth(), juce::roundToInt (1000.0f * scale));
        EXPECT_EQ (editor->getInMeter().getStrip()->getSide(), juce::roundToInt (185.0f * scale)) << scale;
        EXPECT_EQ (editor->getOutMeter().getStrip()->getSide(), juce::roundToInt (185.0f * scale)) << scale;
    }

    editor->setScaleFactor (1.0f);
    EXPECT_FLOAT_EQ (editor->getPixelScale(), 1.0f);
    editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (editor->getInMeter().getStrip()->getSide(), 185);
}

} // namespace
