#pragma once

#include <juce_core/juce_core.h>

namespace emberline
{

// What a WAV file's own chunks say about it, read without trusting them: the
// framework's reader pads a data chunk that claims more than the file holds with
// silence, and calls every format it cannot decode "not a WAV file".
struct WavHeader
{
    int formatTag = 0; // 1 integer PCM, 3 IEEE float, ...; the sub-format of an extensible file
    int numChannels = 0;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    int bytesPerFrame = 0; // the fmt chunk's block alignment
    juce::int64 framesClaimed = 0;
    juce::int64 framesFound = 0; // whole frames actually present after the data chunk's start
    juce::int64 dataOffset = 0;  // where the first data chunk's samples start

    // One past the last byte of the first data chunk's claimed frames: what a reader
    // that takes the first data chunk, as sox does, may see of the file.
    juce::int64 endOfFirstData() const noexcept { return dataOffset + framesClaimed * bytesPerFrame; }

    // "16-bit integer", "64-bit float", "A-law", "format tag 0x0002", ...
    juce::String describeFormat() const;
};

enum class WavHeaderResult
{
    ok,
    notWav, // no RIFF/RF64 "WAVE" header
    damaged // a WAV header, but no usable fmt or data chunk
};

// Walks the RIFF (or RF64) chunks of the stream up to the first data chunk.
WavHeaderResult readWavHeader (juce::InputStream& stream, WavHeader& header);

} // namespace emberline
