#pragma once

#include <iterator>

#include "dsp/ChannelState.h"
#include "dsp/InstructionSet.h"
#include "dsp/models/ModelFace.h"
#include "dsp/models/ModelKernel.h"
#include "dsp/models/ModelType.h"
#include "dsp/models/Tape/Tape.h"
#include "dsp/models/Tape/TapeFace.h"
#include "dsp/models/Tape/TapeKernels.h"
#include "dsp/models/Transformer/Transformer.h"
#include "dsp/models/Transformer/TransformerFace.h"
#include "dsp/models/Transformer/TransformerKernels.h"
#include "dsp/models/Transistor/Transistor.h"
#include "dsp/models/Transistor/TransistorFace.h"
#include "dsp/models/Transistor/TransistorKernels.h"
#include "dsp/models/Tube/Tube.h"
#include "dsp/models/Tube/TubeFace.h"
#include "dsp/models/Tube/TubeKernels.h"

// What the reference stage of a model takes besides its state and the sample:
// the values held for the F oversampled samples of a base-rate sample.
struct StageValues
{
    float driveGain;       // U = 10^(drive / 20)
    float normalisedDrive; // d, 0..1
    float tubeHarmonics;   // h, 0..1
    float compensation;    // W, from the curve tables
    float slewRateScale;   // 176400 / oversampled rate
};

// Everything the rest of the plug-in knows of one model.
struct ModelEntry
{
    ModelFace face;

    // The reference stage for one oversampled sample, ahead of the common tail.
    float (*stage) (ChannelState&, float x, const StageValues&) noexcept;

    // The run-at-a-time kernels for an instruction set (in the model's *Kernels.cpp).
    ModelKernels::ModelKernel (*kernel) (InstructionSet) noexcept;

    // The curve the compensation table of the model normalises; for a model that
    // blends two curves by the tube harmonics value, also the one it has at 0.
    float (*curve) (float a) noexcept;
    float (*blendCurve) (float a) noexcept;
    float smallSignalSlope; // of both curves at zero

    // The fixed filter designs and coefficients at the oversampled rate fs (null: none).
    void (*designFilters) (ChannelState&, double fs);

    // Ramps the drive-dependent filters to their designs for the normalised drive (null: none).
    void (*followDrive) (ChannelState&, float normalisedDrive, double fs, int rampLength);
};

// The models, in the order of the "type" choice: the only list of them.
inline constexpr ModelEntry kModels[] = {
    { TubeModel::face,
      [] (ChannelState& s, float x, const StageValues& v) noexcept {
          return TubeModel::stage (s, x, v.driveGain, v.tubeHarmonics, v.compensation);
      },
      ModelKernels::tubeKernel, TubeModel::evenCurve, TubeModel::oddCurve, 1.0f,
      [] (ChannelState& s, double fs) { TubeModel::designFixedFilters (s, fs); },
      [] (ChannelState& s, float d, double fs, int length) {
          s.tubeLowDip.rampTo (TubeModel::lowDipFor (d, fs), length);
      } },
    { TapeModel::face,
      [] (ChannelState& s, float x, const StageValues& v) noexcept {
          return TapeModel::stage (s, x, v.driveGain, v.normalisedDrive, v.compensation);
      },
      ModelKernels::tapeKernel, TapeModel::curve, nullptr, 1.0f,
      [] (ChannelState& s, double fs) { TapeModel::designFixedFilters (s, fs); },
      [] (ChannelState& s, float d, double fs, int length) {
          s.tapeLowPass.rampTo (TapeModel::lowPassFor (d, fs), length);
      } },
    { TransformerModel::face,
      [] (ChannelState& s, float x, const StageValues& v) noexcept {
          return TransformerModel::stage (s, x, v.driveGain, v.normalisedDrive, v.compensation, v.slewRateScale);
      },
      ModelKernels::transformerKernel, TransformerModel::curve, nullptr, TransformerModel::kSmallSignalSlope,
      [] (ChannelState& s, double fs) { TransformerModel::designFixedFilters (s, fs); }, nullptr },
    { TransistorModel::face,
      [] (ChannelState&, float x, const StageValues& v) noexcept {
          return TransistorModel::stage (x, v.driveGain, v.normalisedDrive, v.compensation);
      },
      ModelKernels::transistorKernel, TransistorModel::curve, nullptr, TransistorModel::kLinear, nullptr, nullptr },
};

inline constexpr int kNumModelTypes = (int) std::size (kModels);

inline const ModelEntry& modelEntry (ModelType type) noexcept { return kModels[indexOf (type)]; }
