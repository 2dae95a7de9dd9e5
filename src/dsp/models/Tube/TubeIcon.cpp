/*
 * Draws a valve outline centred in the area and scaled to its shorter side, in whatever colour g
 * already has.
 */
#include <juce_graphics/juce_graphics.h>

#include "dsp/models/Tube/TubeFace.h"

void TubeModel::drawIcon (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto cx = area.getCentreX(), cy = area.getCentreY();

    const auto H = 0.92f * s, W = 0.5f * s, top = cy - H / 2.0f;
    g.drawRoundedRectangle (cx - W / 2.0f, top, W, 0.82f * H, W / 2.0f, 2.0f);
    // Envelope, 2-unit gap and base fit within H once H reaches about 34.
    g.fillRect (juce::Rectangle<float> (cx - 0.3f * W, top + 0.82f * H + 2.0f, 0.6f * W, 0.12f * H));
    g.drawLine (cx - 0.22f * W, cy - 0.18f * H, cx + 0.22f * W, cy - 0.18f * H, 1.6f);
    g.drawLine (cx, cy - 0.3f * H, cx, cy + 0.12f * H, 1.6f);
}
