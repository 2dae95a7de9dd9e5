/*
 * Opens regular files by descriptor and reads them with a record of whether data ran out early.
 * InputFile checks and owns the descriptor until release() hands it on; DescriptorInputStream
 * reads from one within a fixed length; ShortReadCheckingReader wraps an audio reader and fails
 * its reads once that stream has come up short.
 */
#include "InputFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace emberline
{

bool InputFile::open (const juce::File& file)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat status
    {
    };

    // Asks about the open descriptor, not the path, so the answer holds for the very file that is
    // read later.
    if (::fstat (fd, &status) != 0 || ! S_ISREG (status.st_mode))
    {
        ::close (fd);
        fd = -1;
        // Set after close(), which may change errno itself.
        errno = EINVAL;
        return false;
    }

    fileSize = (juce::int64) status.st_size;
    return true;
}

InputFile::~InputFile()
{
    if (fd >= 0)
        ::close (fd);
}

// Leaves -1 behind, so the destructor does not close a descriptor that now belongs to the caller.
int InputFile::release() noexcept { return std::exchange (fd, -1); }

//==============================================================================
DescriptorInputStream::DescriptorInputStream (int f, juce::int64 l, bool o)
    : fd (f),
      length (juce::jmax ((juce::int64) 0, l)),
      owning (o)
{
}

DescriptorInputStream::~DescriptorInputStream()
{
    if (owning)
        ::close (fd);
}

bool DescriptorInputStream::setPosition (juce::int64 newPosition)
{
    // With a length of 100, asking for 120 moves to 100 and returns false.
    position = juce::jlimit ((juce::int64) 0, length, newPosition);
    return position == newPosition;
}

int DescriptorInputStream::read (void* destBuffer, int maxBytesToRead)
{
    // Limited to what is left: at 90 of 100, a request for 64 becomes 10. Reading at the very end
    // wants 0 bytes and is not a short read.
    const auto wanted = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, maxBytesToRead),
                                            length - position);
    auto* dest = static_cast<char*> (destBuffer);
    int got = 0;

    while (got < wanted)
    {
        const auto n = ::pread (fd, dest + got, (size_t) (wanted - got), (off_t) (position + got));

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            // An error, or the file ending before the length given at construction; the bytes read
            // so far are still returned.
            shortRead = true;
            break;
        }

        got += (int) n;
    }

    position += got;
    return got;
}

//==============================================================================
ShortReadCheckingReader::ShortReadCheckingReader (std::unique_ptr<juce::AudioFormatReader> r,
                                                  const DescriptorInputStream& s)
    : juce::AudioFormatReader (nullptr, r->getFormatName()),
      reader (std::move (r)),
      stream (s)
{
    // Callers read these fields directly from the base class, so they are copied from the wrapped
    // reader.
    sampleRate = reader->sampleRate;
    bitsPerSample = reader->bitsPerSample;
    lengthInSamples = reader->lengthInSamples;
    numChannels = reader->numChannels;
    usesFloatingPointData = reader->usesFloatingPointData;
    metadataValues = reader->metadataValues;
}

bool ShortReadCheckingReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                           juce::int64 startSampleInFile, int numSamples)
{
    // The flag is tested after the read, so a shortfall during this very call makes it fail.
    return reader->readSamples (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile, numSamples)
           && ! stream.hadShortRead();
}

} // namespace emberline
