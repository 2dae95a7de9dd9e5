/*
 * Builds capital letters as lists of closed polygons, one per stroke. A letter's width comes from
 * the same function that callers use to advance to the next letter, so shape and spacing agree.
 * Strokes overlap where they meet, so they should be filled one by one. Diagonals get a wider
 * horizontal cut so that they look as thick as the upright strokes.
 */
#include "Glyphs.h"

namespace emberline::art
{

namespace
{
// The corners must follow the outline in order, or the polygon crosses itself.
juce::Path quad (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d)
{
    juce::Path p;
    p.startNewSubPath (a);
    p.lineTo (b);
    p.lineTo (c);
    p.lineTo (d);
    p.closeSubPath();
    return p;
}

juce::Path rect (float x, float y, float w, float h)
{
    juce::Path p;
    p.addRectangle (x, y, w, h);
    return p;
}

// Horizontal width of a diagonal stroke of thickness t that rises by h over a run of dx.
float slantedWidth (float t, float dx, float h)
{
    // Solve tw = t * sqrt (h^2 + (dx - tw)^2) / h by a few fixed-point steps.
    auto tw = t;
    // With t = 30, dx = 95.04 and h = 150 the estimates run 30, 32.70, 32.49, 32.50, so eight
    // rounds are ample here. h must not be zero.
    for (int i = 0; i < 8; ++i)
        tw = t * std::sqrt (h * h + (dx - tw) * (dx - tw)) / h;
    return tw;
}
} // namespace

float glyphWidth (char letter, const GlyphStyle& style)
{
    switch (letter)
    {
        case 'A':
        case 'V':
        case 'X': return style.width * 1.08f;
        case 'L': return style.width * 0.86f;
        case 'E': return style.width * 0.9f;
        // Unknown characters still take up the plain width, though glyphStrokes returns no strokes
        // for them, so they leave a blank.
        default: return style.width;
    }
}

std::vector<juce::Path> glyphStrokes (char letter, float x, float top, const GlyphStyle& style)
{
    const auto h = style.height, t = style.stroke, w = glyphWidth (letter, style);
    const auto base = top + h, mid = top + h * 0.5f, cx = x + w * 0.5f;
    std::vector<juce::Path> s;

    switch (letter)
    {
        case 'H':
            s.push_back (rect (x, top, t, h));
            s.push_back (rect (x + w - t, top, t, h));
            s.push_back (rect (x, mid - t * 0.5f, w, t));
            break;

        case 'L':
            s.push_back (rect (x, top, t, h));
            s.push_back (rect (x, base - t, w, t));
            break;

        case 'E':
            s.push_back (rect (x, top, t, h));
            s.push_back (rect (x, top, w, t));
            s.push_back (rect (x, mid - t * 0.5f, w * 0.84f, t));
            s.push_back (rect (x, base - t, w, t));
            break;

        case 'V':
        case 'A':
        {
            const auto tw = slantedWidth (t, w * 0.5f, h);
            // V and A share their legs: swapping the foot and apex heights turns one into the
            // other.
            const auto apexY = letter == 'V' ? base : top;
            const auto footY = letter == 'V' ? top : base;
            s.push_back (quad ({ x, footY }, { x + tw, footY }, { cx + tw * 0.5f, apexY }, { cx - tw * 0.5f, apexY }));
            s.push_back (
                quad ({ x + w - tw, footY }, { x + w, footY }, { cx + tw * 0.5f, apexY }, { cx - tw * 0.5f, apexY }));

            if (letter == 'A')
            {
                // Cross bar between the outer edges of the legs, a third up from the foot.
                auto outerLeft = [&] (float y) { return juce::jmap (y, top, base, cx - tw * 0.5f, x); };
                // The bar is centred 0.36 h above the foot and 0.84 t thick. For h = 150, t = 30
                // and top = 0 it runs from y = 83.4 to 108.6. Its right end mirrors the left about
                // cx.
                const auto y1 = base - h * 0.36f - t * 0.42f, y2 = y1 + t * 0.84f;
                s.push_back (quad ({ outerLeft (y1), y1 }, { 2.0f * cx - outerLeft (y1), y1 },
                                   { 2.0f * cx - outerLeft (y2), y2 }, { outerLeft (y2), y2 }));
            }
            break;
        }

        case 'X':
        {
            // Each diagonal moves sideways by w - tw from top to base, since its own width lies
            // inside w; slantedWidth subtracts tw for that reason.
            const auto tw = slantedWidth (t, w, h);
            s.push_back (quad ({ x, top }, { x + tw, top }, { x + w, base }, { x + w - tw, base }));
            s.push_back (quad ({ x + w - tw, top }, { x + w, top }, { x + tw, base }, { x, base }));
            break;
        }

        default: break;
    }

    return s;
}

} // namespace emberline::art
