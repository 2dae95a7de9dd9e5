#pragma once

#include "dsp/models/ModelFace.h"

namespace TubeModel
{
// A valve in outline, for the card (TubeIcon.cpp).
void drawIcon (juce::Graphics&, juce::Rectangle<float> area);

inline constexpr ModelFace face { "Tube", "TUBE", "Valve | warm even harmonics",
                                  "Válvula: armónicos pares, cálido y musical", drawIcon };
} // namespace TubeModel
