/*
 * Draws a transformer symbol centred in the given area: two mirrored coils with two upright core
 * lines between them, sized from the shorter side.
 */
#include <juce_graphics/juce_graphics.h>

#include "dsp/models/Transformer/TransformerFace.h"

void TransformerModel::drawIcon (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto cx = area.getCentreX(), cy = area.getCentreY();

    const auto CH = 0.92f * s, top = cy - CH / 2.0f, p = CH / 4.0f;

    // Left coil bulges left (pi to 2 pi), right coil bulges right (0 to pi).
    const auto coil = [&] (float x, float from, float to) {
        // Four half-ellipses p apart, each p / 2 tall from its centre, so their ends meet: at s =
        // 100, p is 23 and the vertical radius 11.5.
        juce::Path path;

        for (int k = 0; k < 4; ++k)
            path.addCentredArc (x, top + ((float) k + 0.5f) * p, 0.16f * s, p / 2.0f, 0.0f, from, to, true);

        g.strokePath (path, juce::PathStrokeType (2.0f));
    };

    coil (cx - 0.14f * s, juce::MathConstants<float>::pi, juce::MathConstants<float>::twoPi);
    coil (cx + 0.14f * s, 0.0f, juce::MathConstants<float>::pi);

    g.drawLine (cx - 3.0f, top, cx - 3.0f, top + CH, 1.6f);
    g.drawLine (cx + 3.0f, top, cx + 3.0f, top + CH, 1.6f);
}
