#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

// The dry copy's integer delay, a chunk at a time: each sample is pushed and
// then popped, so a delay of L returns the input of L samples earlier. The ring
// has a power-of-two size, so positions wrap with a mask; memory is taken only
// in prepare.
class DryDelay
{
public:
    static constexpr int kMaxDelay = 8192;

    void prepare (int numChannels, int maxBlockSize)
    {
        int size = 1;

        while (size < kMaxDelay + 1 + std::max (1, maxBlockSize))
            size *= 2;

        capacity = size;
        mask = size - 1;
        channels = std::max (1, numChannels);
        ring.assign ((size_t) (channels * capacity), 0.0f);
        writePosition.assign ((size_t) channels, 0);
    }

    void reset() noexcept
    {
        std::fill (ring.begin(), ring.end(), 0.0f);
        std::fill (writePosition.begin(), writePosition.end(), 0);
    }

    void setDelay (int samples) noexcept { delay = std::clamp (samples, 0, kMaxDelay); }

    int getDelay() const noexcept { return delay; }

    // numSamples must not exceed the block size given to prepare.
    void process (int channel, const float* input, float* output, int numSamples) noexcept
    {
        float* data = ring.data() + (size_t) channel * (size_t) capacity;
        int& write = writePosition[(size_t) channel];

        copyIn (data, write, input, numSamples);
        copyOut (data, (write - delay) & mask, output, numSamples);
        write = (write + numSamples) & mask;
    }

private:
    void copyIn (float* data, int position, const float* input, int numSamples) const noexcept
    {
        const int first = std::min (numSamples, capacity - position);
        std::memcpy (data + position, input, sizeof (float) * (size_t) first);
        std::memcpy (data, input + first, sizeof (float) * (size_t) (numSamples - first));
    }

    void copyOut (const float* data, int position, float* output, int numSamples) const noexcept
    {
        const int first = std::min (numSamples, capacity - position);
        std::memcpy (output, data + position, sizeof (float) * (size_t) first);
        std::memcpy (output + first, data, sizeof (float) * (size_t) (numSamples - first));
    }

    std::vector<float> ring;
    std::vector<int> writePosition;
    int capacity = 0;
    int mask = 0;
    int channels = 0;
    int delay = 0;
};
