#pragma once

#include "dsp/ChannelState.h"
#include "dsp/models/Tape/Tape.h"
#include "dsp/models/Transformer/Transformer.h"
#include "dsp/models/Tube/Tube.h"

// The fixed designs of every model's filters at the oversampled rate fs; each
// model's own, and its drive-dependent ones, are in dsp/models/.
namespace ModelFilterDesigns
{
// The fixed filters and Tape's envelope coefficients. tapeLowPass and tubeLowDip
// only get starting points here; their drive-dependent designs follow at once.
inline void designFixedFilters (ChannelState& s, double fs)
{
    TapeModel::designFixedFilters (s, fs);
    TransformerModel::designFixedFilters (s, fs);
    TubeModel::designFixedFilters (s, fs);
}
} // namespace ModelFilterDesigns
