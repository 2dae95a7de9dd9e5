/*
 * Draws a circled transistor symbol centred in the given area, in the colour already set on the
 * graphics context.
 */
#include <juce_graphics/juce_graphics.h>

#include "dsp/models/Transistor/TransistorFace.h"

void TransistorModel::drawIcon (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto cx = area.getCentreX(), cy = area.getCentreY();

    // With a shorter side of 100, r is 42 and the bar sits 10.5 left of centre; stroke widths and
    // arrowhead do not scale.
    const auto r = 0.42f * s, bx = cx - 0.25f * r;
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 2.0f);
    g.drawLine (bx, cy - 0.5f * r, bx, cy + 0.5f * r, 2.6f);
    g.drawLine (cx - r, cy, bx, cy, 2.0f);
    g.drawLine (bx, cy - 0.22f * r, cx + 0.45f * r, cy - 0.62f * r, 2.0f);

    juce::Path emitter;
    emitter.addArrow ({ bx, cy + 0.22f * r, cx + 0.45f * r, cy + 0.62f * r }, 2.0f, 7.0f, 7.0f);
    g.fillPath (emitter);
}
