#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/ChannelState.h"
#include "dsp/DryDelay.h"
#include "dsp/HostRateStage.h"
#include "dsp/ModelKernels.h"
#include "dsp/models/BaseRateValues.h"
#include "dsp/models/ModelType.h"
#include "dsp/oversampling/HalfBandOversampler.h"

// One snapshot of the parameters, taken once per host block (and at
// preparation), in the units the engine works in.
struct EngineTargets
{
    bool bypassed = false;
    int type = 0;         // 0..3
    int oversampling = 1; // 0..2: 2x, 4x, 8x
    float driveDb = 0.0f;
    float tone = 0.0f;
    float outputGain = 1.0f; // linear
    float mix = 1.0f;
    float tubeHarm = 1.0f;
};

// The signal engine: oversamplers, the latency-aligned dry copy, the smoothed
// values, the switch and bypass fades, the per-channel state and the working
// space, with the chunk pipeline that runs them. Plain C++ over JUCE's DSP
// classes; the processor owns one and feeds it parameter snapshots.
//
// Threads: prepare and reset while no block is processed; everything else on
// the audio thread, which it never makes allocate, lock or wait.
class SaturationEngine
{
public:
    // The framework's half-band IIR oversampler, sample for sample, at a fraction of its cost.
    using Oversampler = HalfBandOversampler;

    // Builds all three oversamplers and sizes everything for blocks of up to
    // blockSize samples (at least 1), then starts steady at the given values:
    // no fades, no glides except the filters' own from flat.
    void prepare (double sampleRate, int blockSize, const EngineTargets& initial);

    // Clears all signal state, keeping the preparation.
    void reset() noexcept;

    // New targets for the smoothed values, the bypass crossfade and the
    // requested model and oversampling choice.
    void setTargets (const EngineTargets& targets) noexcept;

    // Processes the first numChannels (1 or 2) channels of the buffer in place,
    // in chunks of at most the prepared block size; raises the two peaks to the
    // largest input and output magnitudes.
    void process (juce::AudioBuffer<float>& buffer, int numChannels, float& inputPeak, float& outputPeak) noexcept;

    bool isPrepared() const noexcept { return currentOversampler != nullptr; }

    // The latency of the oversampling choice in force, in host samples.
    int getLatency() const noexcept { return oversamplingLatency[oversamplingIndex]; }

    // The latency after the last oversampling switch since the previous call, or -1.
    int takeLatencyChange() noexcept
    {
        const int latency = latencyChange;
        latencyChange = -1;
        return latency;
    }

    // The steps of a chunk, public for the processor's own entry points and for tests.
    void updateConfiguration() noexcept;
    void applyOversamplingChange (int index) noexcept;
    void configureFilters() noexcept;
    void updateTilt (float tone) noexcept;
    void updateDynamicFilters (float normalisedDrive) noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                       float& inputPeak, float& outputPeak) noexcept;

    // Inspection, for tests.
    const ChannelState (&getChannelStates() const noexcept)[2] { return channelStates; }
    const std::array<std::unique_ptr<Oversampler>, 3>& getOversamplers() const noexcept { return oversamplers; }
    const Oversampler* getCurrentOversampler() const noexcept { return currentOversampler; }
    const int (&getOversamplingLatency() const noexcept)[3] { return oversamplingLatency; }
    int getOversamplingIndex() const noexcept { return oversamplingIndex; }
    int getOversamplingFactor() const noexcept { return oversamplingFactor; }
    ModelType getActiveType() const noexcept { return activeType; }
    ModelType getRequestedType() const noexcept { return requestedType; }
    int getRequestedOversampling() const noexcept { return requestedOversampling; }
    float getSwitchFade() const noexcept { return switchFade; }
    float getSwitchFadeTarget() const noexcept { return switchFadeTarget; }
    float getSwitchFadeStep() const noexcept { return switchFadeStep; }
    float getEffectGain() const noexcept { return effectGain; }
    float getEffectGainTarget() const noexcept { return effectGainTarget; }
    float getEffectGainCoeff() const noexcept { return effectGainCoeff; }
    double getCurrentSampleRate() const noexcept { return currentSampleRate; }
    double getOversampledRate() const noexcept { return oversampledRate; }
    double getDcCoeffOversampled() const noexcept { return dcCoeffOversampled; }
    double getDcCoeffOutput() const noexcept { return dcCoeffOutput; }
    float getSlewRateScale() const noexcept { return slewRateScale; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    float getLastTone() const noexcept { return lastTone; }
    float getLastDynamicDrive() const noexcept { return lastDynamicDrive; }
    const DryDelay& getDryDelay() const noexcept { return dryDelay; }
    const juce::AudioBuffer<float>& getDryBuffer() const noexcept { return dryBuffer; }
    const std::vector<float>& getOutputGainBuffer() const noexcept { return outputGainBuffer; }
    const juce::SmoothedValue<float>& getDriveSmoothed() const noexcept { return driveSmoothed; }
    const juce::SmoothedValue<float>& getToneSmoothed() const noexcept { return toneSmoothed; }
    const juce::SmoothedValue<float>& getOutputGainSmoothed() const noexcept { return outputGainSmoothed; }
    const juce::SmoothedValue<float>& getMixSmoothed() const noexcept { return mixSmoothed; }
    const juce::SmoothedValue<float>& getTubeHarmSmoothed() const noexcept { return tubeHarmSmoothed; }
    InstructionSet getInstructionSet() const noexcept { return kernels->instructionSet; }

private:
    void updateRateDependentValues() noexcept;
    void startSteady (const EngineTargets& values) noexcept;

    // The stages of a chunk, in order.
    void takeDryCopy (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                      float& inputPeak) noexcept;
    void takeBaseRateValues (int j) noexcept;
    void runModels (const juce::dsp::AudioBlock<float>& oversampled, int numSamples, int numChannels) noexcept;
    void runHostRateStage (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                           float& outputPeak) noexcept;

    int oversamplingFactor = 4;
    std::array<std::unique_ptr<Oversampler>, 3> oversamplers;
    int oversamplingLatency[3] = { 0, 0, 0 };
    Oversampler* currentOversampler = nullptr;
    int oversamplingIndex = 1;
    int latencyChange = -1;

    DryDelay dryDelay;
    juce::AudioBuffer<float> dryBuffer;
    std::vector<float> outputGainBuffer;

    ChannelState channelStates[2];

    juce::SmoothedValue<float> driveSmoothed, toneSmoothed, outputGainSmoothed, mixSmoothed, tubeHarmSmoothed;

    double currentSampleRate = 44100.0;
    double oversampledRate = 176400.0;
    double dcCoeffOversampled = 0.999;
    double dcCoeffOutput = 0.999;
    float slewRateScale = 1.0f;
    int maxBlockSize = 512;

    EngineTargets targets;

    float lastTone = 1e9f;
    float lastDynamicDrive = -1.0f;

    ModelType activeType = ModelType::Tube;
    ModelType requestedType = ModelType::Tube;
    int requestedOversampling = 1;

    float switchFade = 1.0f;
    float switchFadeTarget = 1.0f;
    float switchFadeStep = 0.01f;

    float effectGain = 1.0f;
    float effectGainTarget = 1.0f;
    float effectGainCoeff = 0.99f;

    // The model kernels for the instruction set chosen at preparation.
    const ModelKernels::KernelTable* kernels = &ModelKernels::tableFor (InstructionSet::sse2);

    // Working space of the oversampled model step; fixed size, so the oversampled path never allocates.
    BaseRateValues kernelValues;
    ModelKernels::Scratch kernelScratch;

    // Working space of the host-rate output stage, with the second lane's
    // input, output and state when only one channel runs.
    HostRateStage::Scratch hostScratch;
    std::vector<float> hostSilence, hostDiscard;
    ChannelState hostSpareState;

    // Entries of kernelValues and of outputGainBuffer known to hold the values of
    // entry 0, which parameters at rest leave as they are from chunk to chunk.
    int steadyValues = 0;
    int steadyGains = 0;

    // The drive gain and compensation of the last base-rate sample: recomputed
    // only when the smoothed values move.
    float cachedDrive = std::numeric_limits<float>::quiet_NaN();
    float cachedDriveGain = 1.0f;
    float cachedCompDrive = std::numeric_limits<float>::quiet_NaN();
    float cachedCompHarm = 0.0f;
    int cachedCompType = -1;
    float cachedComp = 1.0f;
};
