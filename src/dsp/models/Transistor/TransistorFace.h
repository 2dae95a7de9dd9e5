#pragma once

#include "dsp/models/ModelFace.h"

namespace TransistorModel
{
inline constexpr ModelFace face { "Transistor", "TRANSISTOR", "Solid-state | hard edge",
                                  "Transistor: estado sólido, crossover clase AB", 3 };
} // namespace TransistorModel
