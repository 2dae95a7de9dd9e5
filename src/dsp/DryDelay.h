#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

// The dry copy's integer delay, a chunk at a time: each sample is pushed and
// then popped, so a delay of L returns the input of L samples earlier. The ring
// has a power-of-two size, so positions wrap with a mask, and its first
// maxBlockSize samples are copied once more behind its end, so that the delayed
// samples of a chunk always lie side by side and are read where they are;
// memory is taken only in prepare.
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
        mirrored = std::max (1, maxBlockSize);
        stride = capacity + mirrored;
        channels = std::max (1, numChannels);
        ring.assign ((size_t) (channels * stride), 0.0f);
        writePosition.assign ((size_t) channels, 0);
    }

    void reset() noexcept
    {
        std::fill (ring.begin(), ring.end(), 0.0f);
        std::fill (writePosition.begin(), writePosition.end(), 0);
    }

    void setDelay (int samples) noexcept { delay = std::clamp (samples, 0, kMaxDelay); }

    int getDelay() const noexcept { return delay; }

    // Pushes numSamples samples (at most the block size given to prepare) and returns
    // where the numSamples delayed ones lie, valid until the channel's next push.
    const float* push (int channel, const float* input, int numSamples) noexcept
    {
        float* data = ring.data() + (size_t) channel * (size_t) stride;
        int& write = writePosition[(size_t) channel];

        copyIn (data, write, input, numSamples);
        const float* delayed = data + ((write - delay) & mask);
        write = (write + numSamples) & mask;
        return delayed;
    }

    void process (int channel, const float* input, float* output, int numSamples) noexcept
    {
        std::memcpy (output, push (channel, input, numSamples), sizeof (float) * (size_t) numSamples);
    }

private:
    void copyIn (float* data, int position, const float* input, int numSamples) const noexcept
    {
        const int first = std::min (numSamples, capacity - position);
        std::memcpy (data + position, input, sizeof (float) * (size_t) first);

        if (first < numSamples)
            std::memcpy (data, input + first, sizeof (float) * (size_t) (numSamples - first));

        // What went into the first mirrored samples goes behind the end as well.
        if (first < numSamples || position < mirrored)
        {
            const int from = first < numSamples ? 0 : position;
            const int to = std::min (mirrored, first < numSamples ? numSamples - first : position + first);

            if (from < to)
                std::memcpy (data + capacity + from, data + from, sizeof (float) * (size_t) (to - from));
        }
    }

    std::vector<float> ring;
    std::vector<int> writePosition;
    int capacity = 0;
    int mask = 0;
    int mirrored = 0; // samples from the start copied behind the end
    int stride = 0;   // of a channel's ring with its mirrored samples
    int channels = 0;
    int delay = 0;
};
