#pragma once

#include "dsp/models/ModelFace.h"

namespace TransformerModel
{
inline constexpr ModelFace face { "Transformer", "TRANSFORMER", "Thick low end | iron core",
                                  "Transformador: graves gruesos, slew-rate del núcleo", 2 };
} // namespace TransformerModel
