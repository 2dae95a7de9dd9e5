#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace emberline::art
{

// Wide geometric capitals built from straight strokes, so the brand's lettering
// does not depend on the fonts installed where the art is drawn. Each stroke is
// its own polygon; filling all of them gives the letter.
struct GlyphStyle
{
    float height = 100.0f;
    float width = 110.0f;
    float stroke = 18.0f;
};

std::vector<juce::Path> glyphStrokes (char letter, float x, float top, const GlyphStyle& style);

// Width of a letter in this style (X and V are drawn a little wider).
float glyphWidth (char letter, const GlyphStyle& style);

} // namespace emberline::art
