/*
 * Plays an input through a host that processes blocks in place and returns the part of the output
 * that lines up with the input. Silence goes first, for a fixed number of frames and then at a
 * timed pace until the reported latency is steady. That latency is then read once and sets both
 * how many leading frames are dropped and how much silence follows the input.
 */
#include "Lv2Render.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace emberline::lv2host
{

FloatAudio renderAligned (Lv2Host& host, const FloatAudio& input)
{
    const auto numChannels = input.channels.size();
    std::vector<std::vector<float>> block (numChannels, std::vector<float> (Lv2Host::blockLength));
    std::vector<float*> pointers;

    for (auto& channel : block)
        pointers.push_back (channel.data());

    for (int done = 0; done < kSettleFrames; done += Lv2Host::blockLength)
    {
        // process works in place, so the last output has to be cleared or it would be fed back in
        // as input.
        for (auto& channel : block)
            std::fill (channel.begin(), channel.end(), 0.0f);

        host.process (pointers, Lv2Host::blockLength);
    }

    // Blocks of silence at the pace of a real-time host, so 20 ms apart.
    constexpr int pauseMilliseconds = 20;
    int held = 0, last = host.latency();

    // 20 equal readings in a row, 400 ms, end the wait; a change starts the count again, and 1000
    // pauses end it regardless.
    for (int waited = 0; held < kLatencyHoldMilliseconds && waited < 50 * kLatencyHoldMilliseconds;
         waited += pauseMilliseconds)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (pauseMilliseconds));

        for (auto& channel : block)
            std::fill (channel.begin(), channel.end(), 0.0f);

        host.process (pointers, Lv2Host::blockLength);
        held = host.latency() == last ? held + pauseMilliseconds : 0;
        last = host.latency();
    }

    const auto length = input.numFrames();
    const auto latency = (size_t) std::max (0, host.latency());
    // With 1000 input frames and a latency of 100, 1100 are processed in blocks of 512, 512 and
    // 76, and frames 100 to 1099 are kept.
    const auto total = length + latency;

    FloatAudio output;
    output.sampleRate = input.sampleRate;
    output.channels.assign (numChannels, {});

    for (size_t position = 0; position < total; position += Lv2Host::blockLength)
    {
        const auto numFrames = std::min ((size_t) Lv2Host::blockLength, total - position);

        for (size_t c = 0; c < numChannels; ++c)
            for (size_t f = 0; f < numFrames; ++f)
                block[c][f] = position + f < length ? input.channels[c][position + f] : 0.0f;

        host.process (pointers, (int) numFrames);

        for (size_t c = 0; c < numChannels; ++c)
            for (size_t f = 0; f < numFrames; ++f)
                if (position + f >= latency && output.channels[c].size() < length)
                    output.channels[c].push_back (block[c][f]);
    }

    return output;
}

} // namespace emberline::lv2host
