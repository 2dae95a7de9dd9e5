#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "dsp/DryDelay.h"

// The first stage of a chunk, at the host rate: the input peak, silence for
// host samples that are not finite, and the dry copy delayed by the
// oversampler's latency, so it lines up with the processed signal.
class InputStage
{
public:
    void prepare (int maxBlockSize);
    void reset() noexcept;

    // The dry copy's delay, in host samples.
    void setLatency (int samples) noexcept { dryDelay.setDelay (samples); }

    // Scans and copies numSamples samples of each of the first numChannels channels from startSample.
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels,
                  float& inputPeak) noexcept;

    // The chunk's delayed dry samples of a channel, from index 0, where the delay holds
    // them; valid until the next chunk.
    const float* dry (int channel) const noexcept { return dryChannels[channel]; }

private:
    DryDelay dryDelay;
    const float* dryChannels[2] = { nullptr, nullptr };
};
