/*
 * Draws a cassette scaled to the area's shorter side, while stroke widths and corner radius stay
 * fixed at any size.
 */
#include <juce_graphics/juce_graphics.h>

#include "dsp/models/Tape/TapeFace.h"

void TapeModel::drawIcon (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto cx = area.getCentreX(), cy = area.getCentreY();

    // With s = 100 the body is 115 by 78, wider than a square area.
    const auto BW = 1.15f * s, BH = 0.78f * s;
    const auto body = juce::Rectangle<float> (BW, BH).withCentre ({ cx, cy });
    g.drawRoundedRectangle (body, 5.0f, 2.0f);

    const auto ry = cy - 0.08f * BH, r = 0.2f * BH;

    for (const auto rx : { cx - 0.22f * BW, cx + 0.22f * BW })
    {
        g.drawEllipse (rx - r, ry - r, 2.0f * r, 2.0f * r, 2.0f);
        // A diameter: the hub reaches 0.35 r from the reel's centre.
        const auto hub = 0.7f * r;
        g.fillEllipse (rx - hub / 2.0f, ry - hub / 2.0f, hub, hub);
    }

    const auto y = body.getBottom() - 0.14f * BH;
    g.drawLine (cx - 0.3f * BW, y, cx + 0.3f * BW, y, 1.6f);
}
