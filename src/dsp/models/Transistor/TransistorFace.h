#pragma once

#include "dsp/models/ModelFace.h"

namespace TransistorModel
{
// A transistor's symbol, for the card (TransistorIcon.cpp).
void drawIcon (juce::Graphics&, juce::Rectangle<float> area);

inline constexpr ModelFace face { "Transistor", "TRANSISTOR", "Solid-state | hard edge",
                                  "Transistor: estado sólido, crossover clase AB", drawIcon };
} // namespace TransistorModel
