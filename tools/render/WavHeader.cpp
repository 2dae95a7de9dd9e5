/*
 * Reads a WAV file's format and the length of its audio straight from its chunks, without decoding
 * samples. The walk goes from chunk to chunk, collects the 64-bit data size and the format on the
 * way, and stops at the first data chunk, where claimed and present frames are worked out. Small
 * little-endian readers do the byte work and report a short read by returning false. They advance
 * the stream as they go, so fields must be read in file order.
 */
#include "WavHeader.h"

namespace emberline
{

namespace
{
constexpr int formatPcm = 0x0001;
constexpr int formatFloat = 0x0003;
constexpr int formatALaw = 0x0006;
constexpr int formatMuLaw = 0x0007;
constexpr int formatExtensible = 0xFFFE;
// In an RF64 file this 32-bit data size means that the real one is in the ds64 chunk; in a plain
// RIFF file it is taken literally.
constexpr juce::uint32 sizeInDs64 = 0xFFFFFFFFu;

bool readTag (juce::InputStream& stream, char (&tag)[4]) { return stream.read (tag, 4) == 4; }

// Tags are four bytes with no terminating zero, so they cannot be compared as C strings. The name
// must supply four characters, hence the space in "fmt ".
bool is (const char (&tag)[4], const char* name) { return std::memcmp (tag, name, 4) == 0; }

bool readU16 (juce::InputStream& stream, int& value)
{
    unsigned char bytes[2];

    if (stream.read (bytes, 2) != 2)
        return false;

    value = bytes[0] | (bytes[1] << 8);
    return true;
}

bool readU32 (juce::InputStream& stream, juce::uint32& value)
{
    unsigned char bytes[4];

    if (stream.read (bytes, 4) != 4)
        return false;

    // Widened to unsigned before shifting, as a top byte of 0x80 or more would overflow a signed
    // int. The bytes 80 BB 00 00 give 0xBB80, or 48000.
    value = (juce::uint32) bytes[0] | ((juce::uint32) bytes[1] << 8) | ((juce::uint32) bytes[2] << 16)
            | ((juce::uint32) bytes[3] << 24);
    return true;
}

bool readU64 (juce::InputStream& stream, juce::uint64& value)
{
    juce::uint32 low = 0, high = 0;

    if (! readU32 (stream, low) || ! readU32 (stream, high))
        return false;

    value = ((juce::uint64) high << 32) | low;
    return true;
}

bool readFormat (juce::InputStream& stream, juce::uint32 chunkSize, WavHeader& header)
{
    if (chunkSize < 16)
        return false;

    juce::uint32 rate = 0, byteRate = 0;
    int blockAlign = 0;

    if (! readU16 (stream, header.formatTag) || ! readU16 (stream, header.numChannels) || ! readU32 (stream, rate)
        || ! readU32 (stream, byteRate) || ! readU16 (stream, blockAlign) || ! readU16 (stream, header.bitsPerSample))
        return false;

    header.sampleRate = (double) rate;
    header.bytesPerFrame = blockAlign;

    // An extensible file names its real format in the first two bytes of its sub-format.
    if (header.formatTag == formatExtensible && chunkSize >= 40)
    {
        // The 40 bytes are the 16 read above plus 24 of extension. Only the first 10 of those are
        // read here; the caller seeks to the next chunk from this one's start, so the rest needs
        // no skipping.
        int extraSize = 0, validBits = 0, subFormat = 0;
        juce::uint32 channelMask = 0;

        if (! readU16 (stream, extraSize) || ! readU16 (stream, validBits) || ! readU32 (stream, channelMask)
            || ! readU16 (stream, subFormat))
            return false;

        header.formatTag = subFormat;
    }

    return true;
}
} // namespace

juce::String WavHeader::describeFormat() const
{
    switch (formatTag)
    {
        case formatPcm: return juce::String (bitsPerSample) + "-bit integer";
        case formatFloat: return juce::String (bitsPerSample) + "-bit float";
        case formatALaw: return "A-law";
        case formatMuLaw: return "mu-law";
        default: return "format tag 0x" + juce::String::toHexString (formatTag).paddedLeft ('0', 4);
    }
}

WavHeaderResult readWavHeader (juce::InputStream& stream, WavHeader& header)
{
    header = {};
    const auto fileSize = stream.getTotalLength();

    char riff[4], wave[4];
    juce::uint32 riffSize = 0;

    if (! stream.setPosition (0) || ! readTag (stream, riff) || ! readU32 (stream, riffSize) || ! readTag (stream, wave)
        || ! (is (riff, "RIFF") || is (riff, "RF64")) || ! is (wave, "WAVE"))
        return WavHeaderResult::notWav;

    juce::uint64 ds64DataSize = 0;
    bool haveFormat = false;

    while (stream.getPosition() + 8 <= fileSize)
    {
        char id[4];
        juce::uint32 size = 0;

        if (! readTag (stream, id) || ! readU32 (stream, size))
            break;

        const auto start = stream.getPosition();

        if (is (id, "ds64"))
        {
            juce::uint64 riffSize64 = 0;

            if (! readU64 (stream, riffSize64) || ! readU64 (stream, ds64DataSize))
                return WavHeaderResult::damaged;
        }
        else if (is (id, "fmt "))
        {
            if (! readFormat (stream, size, header))
                return WavHeaderResult::damaged;

            haveFormat = true;
        }
        else if (is (id, "data"))
        {
            // The format has to come before the data, because the frame size from it is the
            // divisor below and must not be zero.
            if (! haveFormat || header.bytesPerFrame <= 0)
                return WavHeaderResult::damaged;

            const auto claimedBytes = (size == sizeInDs64 && is (riff, "RF64")) ? ds64DataSize : (juce::uint64) size;
            const auto presentBytes = (juce::uint64) juce::jmax ((juce::int64) 0, fileSize - start);
            const auto frameBytes = (juce::uint64) header.bytesPerFrame;

            header.framesClaimed = (juce::int64) (claimedBytes / frameBytes);
            // For a cut-off file the two counts differ: with 4-byte frames, 4000 bytes claimed and
            // 1000 present, 1000 frames are claimed and 250 found. A partial last frame is dropped
            // by the division.
            header.framesFound = (juce::int64) (juce::jmin (claimedBytes, presentBytes) / frameBytes);
            header.dataOffset = start;
            return WavHeaderResult::ok;
        }

        // Chunks are padded to an even length.
        const auto next = start + (juce::int64) size + (size & 1);

        // An odd size moves one byte further: a 5-byte chunk starting at 20 puts the next header
        // at 26. A chunk that runs past the end of the file stops the walk.
        if (next > fileSize || ! stream.setPosition (next))
            break;
    }

    // No data chunk was reached. The header may already hold the fields of a fmt chunk.
    return WavHeaderResult::damaged;
}

} // namespace emberline
