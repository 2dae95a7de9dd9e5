#pragma once

#include "dsp/models/ModelFace.h"

namespace TubeModel
{
inline constexpr ModelFace face { "Tube", "TUBE", "Valve | warm even harmonics",
                                  "Válvula: armónicos pares, cálido y musical", 0 };
} // namespace TubeModel
