#pragma once

#include "dsp/models/ModelFace.h"

namespace TransformerModel
{
// Two coils on an iron core, for the card (TransformerIcon.cpp).
void drawIcon (juce::Graphics&, juce::Rectangle<float> area);

inline constexpr ModelFace face { "Transformer", "TRANSFORMER", "Thick low end | iron core",
                                  "Transformador: graves gruesos, slew-rate del núcleo", drawIcon };
} // namespace TransformerModel
