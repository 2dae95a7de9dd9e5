#pragma once

namespace juce
{
class Graphics;
template <typename ValueType>
class Rectangle;
} // namespace juce

// The card's line drawing of a model, centred in area, in the graphics' colour
// (in the model's *Icon.cpp).
using IconDrawing = void (*) (juce::Graphics&, juce::Rectangle<float> area);

// How a model shows itself: its item in the "type" choice and its card in the window.
struct ModelFace
{
    const char* name;         // the "type" choice's item
    const char* cardTitle;    // upper case, on the card
    const char* cardSubtitle; // the one-line character under the title
    const char* cardTooltip;  // UTF-8
    IconDrawing icon;
};
