/*
 * Generators return one channel as a vector, which toBuffer copies into each channel of a buffer;
 * the measurements then read a channel pointer with its length, or whole buffers. No state is kept
 * between calls, so the same arguments give the same signal.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Test signals and level measurements shared by the signal-path tests.
namespace emberline::test
{
inline std::vector<float> sine (double frequency, double sampleRate, float amplitude, int numSamples)
{
    std::vector<float> out ((size_t) numSamples);

    // The phase comes from the index in double precision, not from a running sum, so long signals
    // gather no drift. At 12000 Hz and 48000 Hz the samples run about 0, amplitude, 0, -amplitude.
    for (int i = 0; i < numSamples; ++i)
        out[(size_t) i] = amplitude
                          * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate);

    return out;
}

// Reproducible white noise in -amplitude..amplitude.
inline std::vector<float> noise (float amplitude, int numSamples, juce::int64 seed = 1234)
{
    juce::Random random (seed);
    std::vector<float> out ((size_t) numSamples);

    // Maps nextFloat's 0..1 to -1..1 before scaling: 0.75 becomes 0.5, half the amplitude.
    for (auto& x : out)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);

    return out;
}

// A buffer whose channels all hold the given signal.
inline juce::AudioBuffer<float> toBuffer (const std::vector<float>& signal, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, (int) signal.size());

    for (int c = 0; c < numChannels; ++c)
        std::copy (signal.begin(), signal.end(), buffer.getWritePointer (c));

    return buffer;
}

inline double rms (const float* data, int numSamples)
{
    double sum = 0.0;

    for (int i = 0; i < numSamples; ++i)
        sum += (double) data[i] * data[i];

    // Dividing by at least 1 makes an empty block measure 0 instead of 0/0.
    return std::sqrt (sum / std::max (1, numSamples));
}

inline float peak (const float* data, int numSamples)
{
    float p = 0.0f;

    // A NaN compares false and leaves p as it was, so only allFinite reveals one.
    for (int i = 0; i < numSamples; ++i)
        p = std::max (p, std::fabs (data[i]));

    return p;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;

    return true;
}

inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Must come first, since the comparison below uses a's channel and sample counts for both
    // buffers.
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    // Compares bytes, not values: 0.0 and -0.0 differ, while NaNs with equal bits match.
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace emberline::test
