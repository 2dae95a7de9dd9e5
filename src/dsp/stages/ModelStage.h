#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <limits>
#include <vector>

#include "dsp/ChannelState.h"
#include "dsp/InstructionSet.h"
#include "dsp/ModelKernels.h"
#include "dsp/models/BaseRateValues.h"
#include "dsp/models/ModelType.h"

// The saturation model and its common tail (DC blocker, output gain, safety
// clipper) at the oversampled rate, with the smoothed drive, tube harmonics
// and output gain it reads once per host sample. The kernels run the tail in
// the same pass as the model.
class ModelStage
{
public:
    // Smoothing ramps for the host rate, working space for blocks of up to maxBlockSize samples.
    void prepare (double sampleRate, int maxBlockSize, InstructionSet set);

    // The values that follow the oversampled rate; designs the fixed filters for it.
    void setRate (ChannelState* states, double oversampledRate) noexcept;

    // Jumps to the values and designs the drive-dependent filters for them.
    void startSteady (ChannelState* states, float driveDb, float tubeHarm, float outputGain) noexcept;

    void setTargets (float driveDb, float tubeHarm, float outputGain) noexcept;
    void setModel (ModelType type) noexcept { model = type; }

    // Redesigns the drive-dependent filters for the drive in force, even where it has not moved.
    void redesignForDrive (ChannelState* states) noexcept;

    // The model step over numSamples host samples' worth of the oversampled block, in place.
    void process (ChannelState* states, const juce::dsp::AudioBlock<float>& oversampled, int numSamples,
                  int numChannels, int factor) noexcept;

    // The output gain of each host sample of the last chunk, for the dry share of the mix.
    const float* outputGains() const noexcept { return outputGainBuffer.data(); }

    // Whether the last chunk held one output gain throughout.
    bool outputGainSteady() const noexcept { return steadyChunk; }

    ModelType getModel() const noexcept { return model; }
    InstructionSet getInstructionSet() const noexcept { return kernels->instructionSet; }

private:
    void updateDynamicFilters (ChannelState* states, float normalisedDrive) noexcept;
    void takeBaseRateValues (int j) noexcept;

    ModelType model = ModelType::Tube;
    juce::SmoothedValue<float> driveSmoothed, tubeHarmSmoothed, outputGainSmoothed;
    std::vector<float> outputGainBuffer;

    double oversampledRate = 176400.0;
    double dcCoeffOversampled = 0.999;
    float slewRateScale = 1.0f;
    float lastDynamicDrive = -1.0f;

    // The model kernels for the instruction set chosen at preparation.
    const ModelKernels::KernelTable* kernels = &ModelKernels::tableFor (InstructionSet::sse2);

    // Working space of the oversampled model step; fixed size, so the oversampled path never allocates.
    BaseRateValues kernelValues;
    ModelKernels::Scratch kernelScratch;

    // Entries of kernelValues and of outputGainBuffer known to hold the values of
    // entry 0, which parameters at rest leave as they are from chunk to chunk.
    int steadyValues = 0;
    int steadyGains = 0;
    bool steadyChunk = false;

    // What entry 0 of kernelValues was last taken for in a steady chunk: the model and
    // the values at rest.
    struct SteadyKey
    {
        int model;
        float drive, tubeHarm, outputGain;
    } steadyKey {};

    // The drive gain and compensation of the last base-rate sample: recomputed
    // only when the smoothed values move.
    float cachedDrive = std::numeric_limits<float>::quiet_NaN();
    float cachedDriveGain = 1.0f;
    float cachedCompDrive = std::numeric_limits<float>::quiet_NaN();
    float cachedCompHarm = 0.0f;
    int cachedCompType = -1;
    float cachedComp = 1.0f;
};
