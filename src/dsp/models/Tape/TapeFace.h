#pragma once

#include "dsp/models/ModelFace.h"

namespace TapeModel
{
// A cassette, for the card (TapeIcon.cpp).
void drawIcon (juce::Graphics&, juce::Rectangle<float> area);

inline constexpr ModelFace face { "Tape", "TAPE", "Soft compression | smooth top",
                                  "Cinta: compresión suave, agudos sedosos, histéresis", drawIcon };
} // namespace TapeModel
