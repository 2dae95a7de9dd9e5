/*
 * Composes a single preview picture from the finished artwork, so frames and scaled sizes can be
 * judged together. The panel goes down first, then a row of sample frames from both strips, the
 * logos, and reduced copies below. Positions are fixed pixel values that suit the images drawn at
 * scale 1. Later drawing covers earlier drawing, so the order matters.
 */
#include "Artwork.h"

namespace emberline::art
{

namespace
{
// Frames are square and stacked downwards, so the strip's width is also the frame height: knob
// frame 32 starts at y = 32 * 150 = 4800.
juce::Image frameOf (const juce::Image& strip, int index)
{
    const auto side = strip.getWidth();
    return strip.getClippedImage ({ 0, index * side, side, side });
}

void caption (juce::Graphics& g, const juce::String& text, int x, int y, int w)
{
    g.setColour (juce::Colour (0xffb8b8b8));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (text, x, y, w, 16, juce::Justification::centred, false);
}
} // namespace

juce::Image drawContactSheet (const juce::Image& panel, const juce::Image& knobs, const juce::Image& vu,
                              const juce::Image& wordmark, const juce::Image& emblem)
{
    constexpr int w = 1344, h = 1450;
    juce::Image sheet (juce::Image::RGB, w, h, true);
    juce::Graphics g (sheet);
    // The panel covers the top 768 rows; this fill remains visible below it.
    g.fillAll (juce::Colour (0xff0b0b0f));

    // The panel at full size behind everything, as the window would show it.
    g.drawImageAt (panel, 0, 0);

    // Both strips have 128 frames, so 127 is the last valid index.
    const int shown[] = { 0, 32, 64, 96, 127 };

    for (int k = 0; k < 5; ++k)
    {
        // Columns are 220 wide and 250 apart, the last ending at 1060 + 220 = 1280. The knob's
        // offset of 35 centres its 150 pixels: (220 - 150) / 2.
        const auto x = 60 + k * 250;
        g.drawImageAt (frameOf (knobs, shown[k]), x + 35, 20);
        caption (g, "knob " + juce::String (shown[k]), x, 172, 220);
        g.drawImageAt (frameOf (vu, shown[k]), x, 200);
        caption (g, "vu " + juce::String (shown[k]), x, 422, 220);
    }

    g.drawImageAt (wordmark, 40, 470);
    g.drawImageAt (emblem, 900, 440);

    // Both at the size the window draws them.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (wordmark, { 40.0f, 600.0f, 220.0f, 220.0f / 700.0f * 108.0f }, juce::RectanglePlacement::centred);
    g.drawImage (emblem, { 300.0f, 600.0f, 41.0f, 32.0f }, juce::RectanglePlacement::centred);
    g.drawImage (frameOf (vu, 80), { 380.0f, 600.0f, 185.0f, 185.0f }, juce::RectanglePlacement::stretchToFit);
    g.drawImage (frameOf (knobs, 90), { 600.0f, 610.0f, 103.0f, 103.0f }, juce::RectanglePlacement::stretchToFit);
    g.drawImage (frameOf (knobs, 40), { 720.0f, 620.0f, 62.0f, 62.0f }, juce::RectanglePlacement::stretchToFit);

    // The panel as it fills the 1000 x 560 window.
    g.drawImage (panel, { 0.0f, 800.0f, 1000.0f * 0.65f, 560.0f * 0.65f }, juce::RectanglePlacement::stretchToFit);
    caption (g, "panel (scaled)", 0, 1170, 650);
    return sheet;
}

} // namespace emberline::art
