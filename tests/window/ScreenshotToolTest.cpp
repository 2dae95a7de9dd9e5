// The tool that makes the README's picture of the window keeps working.

#include "WindowTestSupport.h"

namespace emberline::windowtest
{
namespace
{

TEST (ScreenshotTool, WritesThePictureOfTheWindowWithThePresetAndMovingMeters)
{
    const juce::TemporaryFile shot (".png");
    juce::ChildProcess tool;
    ASSERT_TRUE (
        tool.start (juce::StringArray { EMBERLINE_SCREENSHOT_PATH, shot.getFile().getFullPathName(), "--bundle",
                                        builtBundle().getFullPathName(), "--preset", "Uplifting Pluck Attack" }));
    const auto output = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (60000));
    EXPECT_EQ (tool.getExitCode(), 0u) << output;

    const auto image = juce::ImageFileFormat::loadFrom (shot.getFile());
    ASSERT_TRUE (image.isValid()) << output;
    EXPECT_EQ (image.getWidth(), 1000);
    EXPECT_EQ (image.getHeight(), 560);

    // "Uplifting Pluck Attack" is a Transistor preset: the fourth card is lit.
    EXPECT_GT (countPixels (image, { 701, 132, 167, 3 }, juce::Colour (0xffffe600), 20), 100);
    EXPECT_EQ (countPixels (image, { 44, 132, 167, 3 }, juce::Colour (0xffffe600), 20), 0);

    // The needles have left their rest: the dials differ from a silent window's at rest,
    // whose needle lies along the left end of the sweep (frame 0, -27.3 degrees).
    for (const auto meterX : { 563, 763 })
    {
        const auto pivot = juce::Point<float> ((float) meterX + 92.5f, 259.0f + 185.0f * 194.0f / 220.0f);
        const auto restTip = pivot + juce::Point<float> (-std::sin (0.4765f), -std::cos (0.4765f)) * 75.0f;
        const auto c = image.getPixelAt ((int) restTip.x, (int) restTip.y);
        EXPECT_GT (c.getBrightness(), 0.5f) << "needle still at rest at x " << meterX;
    }
}

TEST (ScreenshotTool, RefusesAPresetThatDoesNotExist)
{
    const juce::TemporaryFile shot (".png");
    juce::ChildProcess tool;
    ASSERT_TRUE (tool.start (juce::StringArray { EMBERLINE_SCREENSHOT_PATH, shot.getFile().getFullPathName(),
                                                 "--bundle", builtBundle().getFullPathName(), "--preset", "No Such" }));
    const auto output = tool.readAllProcessOutput();
    ASSERT_TRUE (tool.waitForProcessToFinish (60000));
    EXPECT_NE (tool.getExitCode(), 0u);
    EXPECT_TRUE (output.contains ("No Such")) << output;
    EXPECT_FALSE (shot.getFile().exists());
}

} // namespace
} // namespace emberline::windowtest
