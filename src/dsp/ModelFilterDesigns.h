#pragma once

#include "dsp/ChannelState.h"
#include "dsp/models/Models.h"

// Every model's filter designs at the oversampled rate fs; each model's own
// are in its folder under dsp/models/.
namespace ModelFilterDesigns
{
// The fixed filters and coefficients. The drive-dependent filters only get
// starting points here; their designs for the drive follow at once.
inline void designFixedFilters (ChannelState& s, double fs)
{
    for (const auto& model : kModels)
        if (model.designFilters != nullptr)
            model.designFilters (s, fs);
}

// The drive-dependent filters glide to their designs for d over rampLength samples.
inline void followDrive (ChannelState& s, float normalisedDrive, double fs, int rampLength)
{
    for (const auto& model : kModels)
        if (model.followDrive != nullptr)
            model.followDrive (s, normalisedDrive, fs, rampLength);
}
} // namespace ModelFilterDesigns
