#pragma once

#include "dsp/ChannelState.h"
#include "dsp/models/ModelTail.h"
#include "dsp/models/ModelType.h"
#include "dsp/models/Models.h"

// The model step, sample by sample: the plain reference the run-at-a-time
// kernels (dsp/ModelKernels.h) match. Each model's stage lives in its folder
// under dsp/models/; the values after x are held for the F oversampled samples
// of a host-rate sample.
namespace SaturationModels
{
inline float modelStage (ChannelState& s, ModelType type, float x, float driveGain, float normalisedDrive,
                         float tubeHarmonics, float compensation, float slewRateScale) noexcept
{
    return modelEntry (type).stage (s, x, { driveGain, normalisedDrive, tubeHarmonics, compensation, slewRateScale });
}

inline float modelStep (ChannelState& s, ModelType type, float x, float driveGain, float normalisedDrive,
                        float tubeHarmonics, float compensation, float outputGain, double dcCoeff,
                        float slewRateScale) noexcept
{
    const float v = modelStage (s, type, x, driveGain, normalisedDrive, tubeHarmonics, compensation, slewRateScale);
    return ModelTail::process (s, v, outputGain, dcCoeff);
}
} // namespace SaturationModels
