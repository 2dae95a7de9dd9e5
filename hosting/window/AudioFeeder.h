#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace emberline
{

// A host's audio thread: stereo blocks of a sine, processed at the pace of real time
// while the message thread does what it likes. The instance must be prepared for this
// sample rate and block size first.
class AudioFeeder
{
public:
    AudioFeeder (juce::AudioPluginInstance&, double sampleRate, int blockSize, float amplitude);
    ~AudioFeeder();

    void setAmplitude (float a) noexcept { amplitude.store (a); }
    int getBlocksProcessed() const noexcept { return blocks.load(); }

private:
    void run();

    juce::AudioPluginInstance& instance;
    const double sampleRate;
    const int blockSize;
    std::atomic<float> amplitude;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

} // namespace emberline
