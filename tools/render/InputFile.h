#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace emberline
{

// A regular file opened for reading without blocking (a FIFO or device opens at once and
// is then refused) and checked through the descriptor, not the name.
class InputFile
{
public:
    // False with errno set (EINVAL for anything but a regular file) when it cannot be used.
    bool open (const juce::File& file);
    ~InputFile();

    int descriptor() const noexcept { return fd; }
    juce::int64 size() const noexcept { return fileSize; }

    // Hands the descriptor over; it is then closed by whoever took it.
    int release() noexcept;

private:
    int fd = -1;
    juce::int64 fileSize = 0;
};

// The first length bytes of a file, read at their positions. Bytes that the file no longer
// holds (it shrank since it was opened) are a short read: the stream remembers it.
class DescriptorInputStream : public juce::InputStream
{
public:
    // Takes the descriptor when owning is true.
    DescriptorInputStream (int fd, juce::int64 length, bool owning);
    ~DescriptorInputStream() override;

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

    bool hadShortRead() const noexcept { return shortRead; }

private:
    const int fd;
    const juce::int64 length;
    const bool owning;
    juce::int64 position = 0;
    bool shortRead = false;
};

// A WAV reader that fails a read the file could not fill, where the framework's reader
// pads it with silence.
class ShortReadCheckingReader : public juce::AudioFormatReader
{
public:
    ShortReadCheckingReader (std::unique_ptr<juce::AudioFormatReader> reader, const DescriptorInputStream& stream);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    const DescriptorInputStream& stream;
};

} // namespace emberline
