#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/ChannelState.h"
#include "dsp/models/ModelType.h"
#include "dsp/stages/HostRateStage.h"
#include "dsp/stages/InputStage.h"
#include "dsp/stages/ModelStage.h"
#include "dsp/stages/OversamplingStage.h"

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

// The signal engine: a chain of stages over each chunk of a host block, the
// model and oversampling switch that fades the processed signal out and back
// in around a change, and the per-channel state the stages work on. Plain C++
// over JUCE's DSP classes; the processor owns one and feeds it parameter
// snapshots.
//
//   input (peak, dry copy) -> up -> model + tail -> down -> host rate (mix, tilt, DC, bypass)
//
// Threads: prepare and reset while no block is processed; everything else on
// the audio thread, which it never makes allocate, lock or wait.
class SaturationEngine
{
public:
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

    bool isPrepared() const noexcept { return oversampling.isPrepared(); }

    // The latency of the oversampling choice in force, in host samples.
    int getLatency() const noexcept { return oversampling.getLatency(); }

    // The latency after the last oversampling switch since the previous call, or -1.
    int takeLatencyChange() noexcept
    {
        const int latency = latencyChange;
        latencyChange = -1;
        return latency;
    }

    // The kernel table taken at preparation (the CPU check or EMBERLINE_FORCE_SSE2).
    // The output cannot show it: both tables give the same samples.
    InstructionSet getInstructionSet() const noexcept { return model.getInstructionSet(); }

private:
    // The switch step at the start of a chunk.
    void updateConfiguration() noexcept;

    void applyOversamplingChange (int index) noexcept;
    void startSteady (const EngineTargets& values) noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                       float& inputPeak, float& outputPeak) noexcept;

    // The stages, in the order a chunk runs through them.
    InputStage input;
    OversamplingStage oversampling;
    ModelStage model;
    HostRateStage hostRate;

    ChannelState channelStates[2];

    double currentSampleRate = 44100.0;
    int maxBlockSize = 512;

    EngineTargets targets;
    ModelType requestedType = ModelType::Tube;
    int requestedOversampling = 1;
    int latencyChange = -1;
};
