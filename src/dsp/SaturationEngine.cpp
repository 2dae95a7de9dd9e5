/*
 * Runs a host block in chunks through the input, oversampling, model and host-rate stages, and
 * switches model or oversampling only once the processed signal has faded out. setTargets passes
 * the smoothed values on but merely records the requested choices; updateConfiguration compares
 * them with those in force at the head of each chunk. prepare must come first, as it sizes the
 * stages for the chunk length that process then keeps to.
 */
#include "dsp/SaturationEngine.h"

namespace
{
// As a gain this is -80 dB; at or below it the wet signal counts as gone.
constexpr float kFadeThreshold = 1.0e-4f;

int limitedChoice (int index, int highest) noexcept { return juce::jlimit (0, highest, index); }
} // namespace

void SaturationEngine::prepare (double sampleRate, int blockSize, const EngineTargets& initial)
{
    currentSampleRate = sampleRate;
    // At least 1, because process steps by this value and a step of 0 would never end its loop.
    maxBlockSize = juce::jmax (1, blockSize);

    oversampling.prepare (maxBlockSize);
    const int index = limitedChoice (initial.oversampling, OversamplingStage::kNumChoices - 1);
    // Selected before the latency and factor are read below, since both belong to the choice in
    // force.
    oversampling.select (index);
    requestedOversampling = index;
    latencyChange = -1;

    input.prepare (maxBlockSize);
    input.setLatency (oversampling.getLatency());
    model.prepare (sampleRate, maxBlockSize, chooseInstructionSet());
    hostRate.prepare (sampleRate, maxBlockSize);

    for (auto& state : channelStates)
        state.reset();

    model.setRate (channelStates, currentSampleRate * oversampling.getFactor());
    startSteady (initial);
}

// Every value jumps to its target; the filters glide from flat to their designs.
void SaturationEngine::startSteady (const EngineTargets& values) noexcept
{
    model.startSteady (channelStates, values.driveDb, values.tubeHarm, values.outputGain);
    hostRate.startSteady (channelStates, values.tone, values.mix, values.bypassed);

    requestedType = modelTypeAt (limitedChoice (values.type, kNumModelTypes - 1));
    model.setModel (requestedType);
}

// A model switch still waiting for its fade is dropped until the next setTargets, while a waiting
// oversampling switch stays requested.
void SaturationEngine::reset() noexcept
{
    if (! isPrepared())
        return;

    oversampling.reset();
    input.reset();

    for (auto& state : channelStates)
        state.reset();

    model.setRate (channelStates, currentSampleRate * oversampling.getFactor());

    // The choice in force stays: a reset reports no new latency.
    EngineTargets values = targets;
    values.type = indexOf (model.getModel());
    startSteady (values);
}

void SaturationEngine::setTargets (const EngineTargets& newTargets) noexcept
{
    targets = newTargets;
    requestedType = modelTypeAt (limitedChoice (newTargets.type, kNumModelTypes - 1));
    requestedOversampling = limitedChoice (newTargets.oversampling, OversamplingStage::kNumChoices - 1);
    model.setTargets (newTargets.driveDb, newTargets.tubeHarm, newTargets.outputGain);
    hostRate.setTargets (newTargets.tone, newTargets.mix, newTargets.bypassed);
}

void SaturationEngine::process (juce::AudioBuffer<float>& buffer, int numChannels, float& inputPeak,
                                float& outputPeak) noexcept
{
    const int numSamples = buffer.getNumSamples();

    // With 512 prepared, 1100 samples run as 512, 512 and 76.
    for (int start = 0; start < numSamples; start += maxBlockSize)
        processChunk (buffer, start, juce::jmin (numSamples - start, maxBlockSize), numChannels, inputPeak, outputPeak);
}

// Called once per chunk, so a switch usually spans several: fade out, change, fade in. Requesting
// the old choice again during the fade-out cancels the switch, and the fade turns back up.
void SaturationEngine::updateConfiguration() noexcept
{
    const bool pending = requestedType != model.getModel() || requestedOversampling != oversampling.getIndex();

    if (! pending)
    {
        hostRate.fadeWetTowards (1.0f);
        return;
    }

    if (hostRate.getSwitchFade() > kFadeThreshold)
    {
        hostRate.fadeWetTowards (0.0f);
        return;
    }

    // The processed signal has left the mix: safe to change the structure now.
    if (requestedOversampling != oversampling.getIndex())
        applyOversamplingChange (requestedOversampling);

    model.setModel (requestedType);

    // Memory left by the old model or rate would otherwise sound in the new one.
    for (auto& state : channelStates)
        state.clearOversampledPath();

    hostRate.restartWetFadeIn();
}

void SaturationEngine::applyOversamplingChange (int index) noexcept
{
    oversampling.select (index);
    input.setLatency (oversampling.getLatency());
    model.setRate (channelStates, currentSampleRate * oversampling.getFactor());
    // Drive-dependent designs also depend on the rate: at 48 kHz, going from 2x to 4x moves it
    // from 96 to 192 kHz.
    model.redesignForDrive (channelStates);
    latencyChange = oversampling.getLatency();
}

// One chunk through the chain of stages.
void SaturationEngine::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                                     float& inputPeak, float& outputPeak) noexcept
{
    updateConfiguration();
    // Must precede the oversampling, because down overwrites the buffer that the dry copy is taken
    // from.
    input.process (buffer, startSample, numSamples, numChannels, inputPeak);

    auto block = juce::dsp::AudioBlock<float> (buffer)
                     .getSubsetChannelBlock (0, (size_t) numChannels)
                     .getSubBlock ((size_t) startSample, (size_t) numSamples);
    const auto oversampled = oversampling.up (block);
    model.process (channelStates, oversampled, numSamples, numChannels, oversampling.getFactor());
    oversampling.down (block);

    const float* const dry[2] = { input.dry (0), input.dry (1) };
    hostRate.process (channelStates, buffer, startSample, numSamples, numChannels, dry, model.outputGains(),
                      model.outputGainSteady(), outputPeak);
}
