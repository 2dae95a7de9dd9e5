#pragma once

#include "dsp/ChannelState.h"
#include "dsp/models/ModelTail.h"
#include "dsp/models/ModelType.h"
#include "dsp/models/Tape/Tape.h"
#include "dsp/models/Transformer/Transformer.h"
#include "dsp/models/Transistor/Transistor.h"
#include "dsp/models/Tube/Tube.h"

// The model step, sample by sample: the plain reference the run-at-a-time
// kernels (dsp/ModelKernels.h) match. Each model's stage lives in
// dsp/models/; the values after x are held for the F oversampled samples of a
// host-rate sample.
namespace SaturationModels
{
inline float modelStage (ChannelState& s, ModelType type, float x, float driveGain, float normalisedDrive,
                         float tubeHarmonics, float compensation, float slewRateScale) noexcept
{
    switch (type)
    {
        case ModelType::Tape: return TapeModel::stage (s, x, driveGain, normalisedDrive, compensation);
        case ModelType::Transformer:
            return TransformerModel::stage (s, x, driveGain, normalisedDrive, compensation, slewRateScale);
        case ModelType::Transistor: return TransistorModel::stage (x, driveGain, normalisedDrive, compensation);
        case ModelType::Tube:
        default: return TubeModel::stage (s, x, driveGain, tubeHarmonics, compensation);
    }
}

inline float modelStep (ChannelState& s, ModelType type, float x, float driveGain, float normalisedDrive,
                        float tubeHarmonics, float compensation, float outputGain, double dcCoeff,
                        float slewRateScale) noexcept
{
    const float v = modelStage (s, type, x, driveGain, normalisedDrive, tubeHarmonics, compensation, slewRateScale);
    return ModelTail::process (s, v, outputGain, dcCoeff);
}
} // namespace SaturationModels
