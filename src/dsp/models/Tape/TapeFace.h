#pragma once

#include "dsp/models/ModelFace.h"

namespace TapeModel
{
inline constexpr ModelFace face { "Tape", "TAPE", "Soft compression | smooth top",
                                  "Cinta: compresión suave, agudos sedosos, histéresis", 1 };
} // namespace TapeModel
