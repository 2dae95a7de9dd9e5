/*
 * Moves 32-bit float audio between WAV files and one sample vector per channel. Reading loads the
 * whole file, walks its RIFF chunks up to the sample data, then splits the interleaved frames by
 * channel. Writing builds header and interleaved frames in one buffer before saving it. Both
 * report failure by returning false with a message in error.
 */
#include "FloatWav.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace emberline::lv2host
{
namespace
{
// Built from single bytes, low byte first, so neither alignment nor the machine's byte order
// matters: 44 AC 00 00 gives 44100.
uint32_t readU32 (const uint8_t* p)
{
    return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24;
}
uint16_t readU16 (const uint8_t* p) { return (uint16_t) (p[0] | p[1] << 8); }

void putU32 (std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back ((uint8_t) (v >> (8 * i)));
}

void putU16 (std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back ((uint8_t) v);
    out.push_back ((uint8_t) (v >> 8));
}

constexpr uint16_t kFloatTag = 3, kExtensibleTag = 0xfffe;
} // namespace

bool readFloatWav (const std::string& path, FloatAudio& audio, std::string& error)
{
    std::ifstream file (path, std::ios::binary);

    if (! file)
    {
        error = "cannot open " + path;
        return false;
    }

    const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0
        || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
    {
        error = path + " is not a WAV file";
        return false;
    }

    int numChannels = 0;
    bool isFloat = false;
    const uint8_t* data = nullptr;
    size_t dataBytes = 0;

    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const auto* chunk = bytes.data() + pos;
        const size_t size = readU32 (chunk + 4);
        // A chunk may claim more bytes than the file has left; the count stops at the real end, so
        // a cut-off data chunk still yields the frames that are there.
        const size_t available = std::min (size, bytes.size() - pos - 8);

        if (std::memcmp (chunk, "fmt ", 4) == 0 && available >= 16)
        {
            auto tag = readU16 (chunk + 8);
            numChannels = readU16 (chunk + 10);
            audio.sampleRate = readU32 (chunk + 12);
            const auto bits = readU16 (chunk + 22);

            // The extensible tag only says that the format is given further on; reading offsets 24
            // and 25 takes 26 bytes of chunk.
            if (tag == kExtensibleTag && available >= 26)
                tag = readU16 (chunk + 8 + 24); // the sub-format's first two bytes

            isFloat = tag == kFloatTag && bits == 32;
        }
        else if (std::memcmp (chunk, "data", 4) == 0)
        {
            data = chunk + 8;
            dataBytes = available;
            break;
        }

        // Chunks start on even offsets, so an odd size is followed by a pad byte: size 5 advances
        // 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }

    if (! isFloat || numChannels < 1 || data == nullptr)
    {
        error = path + " is not a 32-bit float WAV file";
        return false;
    }

    // The division drops an incomplete last frame: 20 bytes of stereo make 20 / 8 = 2 frames.
    const size_t frames = dataBytes / (4 * (size_t) numChannels);
    audio.channels.assign ((size_t) numChannels, std::vector<float> (frames));

    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < numChannels; ++c)
            std::memcpy (&audio.channels[(size_t) c][f], data + 4 * (f * (size_t) numChannels + (size_t) c), 4);

    return true;
}

bool writeFloatWav (const std::string& path, const FloatAudio& audio, std::string& error)
{
    const auto numChannels = (uint16_t) audio.channels.size();
    const auto frames = (uint32_t) audio.numFrames();
    const uint32_t dataBytes = frames * numChannels * 4;

    std::vector<uint8_t> out;
    out.insert (out.end(), { 'R', 'I', 'F', 'F' });
    // Counts all that follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data
    // header, then the samples. 100 stereo frames give 36 + 800 = 836.
    putU32 (out, 36 + dataBytes);
    out.insert (out.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    putU32 (out, 16);
    putU16 (out, kFloatTag);
    putU16 (out, numChannels);
    putU32 (out, (uint32_t) audio.sampleRate);
    putU32 (out, (uint32_t) audio.sampleRate * numChannels * 4);
    putU16 (out, (uint16_t) (numChannels * 4));
    putU16 (out, 32);
    out.insert (out.end(), { 'd', 'a', 't', 'a' });
    putU32 (out, dataBytes);

    const auto header = out.size();
    out.resize (header + dataBytes);

    for (uint32_t f = 0; f < frames; ++f)
        for (uint16_t c = 0; c < numChannels; ++c)
            std::memcpy (out.data() + header + 4 * (f * numChannels + c), &audio.channels[c][f], 4);

    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file.write (reinterpret_cast<const char*> (out.data()), (std::streamsize) out.size());

    // A failed open leaves the stream in a failed state too, so it is also caught here.
    if (! file)
    {
        error = "cannot write " + path;
        return false;
    }

    return true;
}

} // namespace emberline::lv2host
