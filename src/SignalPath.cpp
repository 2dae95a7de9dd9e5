#include "PluginProcessor.h"

#include <atomic>

namespace
{
// Raise a shared peak without ever overwriting a reset the editor made meanwhile.
void raiseAtomicMax (std::atomic<float>& target, float value) noexcept
{
    float current = target.load();

    while (value > current && ! target.compare_exchange_weak (current, value))
    {
    }
}
} // namespace

void SaturatorProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0 || ! engine.isPrepared())
        return;

    // The only place the audio path reads the parameters.
    if (const auto reading = readRawValues(); readingChanged (reading))
        engine.setTargets (targetsFrom (reading));

    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    engine.process (buffer, juce::jmin (numChannels, 2), inputPeak, outputPeak);
    publishLatencyChange();

    raiseAtomicMax (meterPeakIn, inputPeak);
    raiseAtomicMax (meterPeakOut, outputPeak);
}
