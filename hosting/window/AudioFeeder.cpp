/*
 * Drives processBlock from its own thread, which starts in the constructor and is stopped and
 * joined in the destructor, so the instance must outlive the feeder. The amplitude is read once
 * per block, so a change takes effect at the next one.
 */
#include "AudioFeeder.h"

#include <chrono>
#include <cmath>

namespace emberline
{

AudioFeeder::AudioFeeder (juce::AudioPluginInstance& p, double rate, int size, float a)
    : instance (p),
      sampleRate (rate),
      blockSize (size),
      amplitude (a)
{
    thread = std::thread ([this] { run(); });
}

AudioFeeder::~AudioFeeder()
{
    running.store (false);
    thread.join();
}

void AudioFeeder::run()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const auto blockTime = std::chrono::microseconds ((long long) (1.0e6 * blockSize / sampleRate));
    auto next = std::chrono::steady_clock::now();
    double phase = 0.0;
    const auto step = juce::MathConstants<double>::twoPi * 220.0 / sampleRate;

    while (running.load())
    {
        const auto a = amplitude.load();

        for (int i = 0; i < blockSize; ++i)
        {
            const auto s = (float) (a * std::sin (phase));
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
            phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
        }

        instance.processBlock (buffer, midi);
        blocks.fetch_add (1);

        // Deadlines advance from the previous deadline, not from now, so processing time does not
        // slow the pace: 512 samples at 48000 Hz give 10666 microseconds.
        next += blockTime;
        std::this_thread::sleep_until (next);
    }
}

} // namespace emberline
