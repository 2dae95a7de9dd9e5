/*
 * Writes to a temporary file in the output's folder and renames it over the output once all checks
 * have passed. The stream gathers small writes and passes them to writeAt(), which records the
 * first failure in the OutputFile; from then on writes are refused and commit() gives up. The
 * stream must be flushed or destroyed before commit(), because bytes still in its buffer are not
 * counted in end and would be lost unnoticed.
 */
#include "OutputFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace emberline
{

namespace
{
constexpr size_t streamBufferBytes = 1 << 16;
constexpr int namingAttempts = 100;

// Short, whatever the output's own name: a legal output name of 255 bytes must work.
juce::File temporaryNameBeside (const juce::File& target)
{
    return target.getSiblingFile ("emberline-render-"
                                  + juce::String::toHexString (juce::Random().nextInt()).paddedLeft ('0', 8) + ".tmp");
}
} // namespace

// Buffers writes and hands them to the file at their own positions, so the WAV writer
// may go back to finish its header.
class CheckedFileStream : public juce::OutputStream
{
public:
    explicit CheckedFileStream (OutputFile& f)
        : file (f)
    {
        buffer.malloc (streamBufferBytes);
    }

    // The result is dropped here, but a failure stays recorded in the OutputFile, where commit()
    // finds it. The OutputFile must therefore outlive the stream.
    ~CheckedFileStream() override { flushBuffer(); }

    void flush() override { flushBuffer(); }

    bool setPosition (juce::int64 newPosition) override
    {
        // The buffer holds one contiguous run of bytes, so it has to go out before the position
        // jumps; the next write then sets a new bufferStart.
        if (! flushBuffer())
            return false;

        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t numBytes) override
    {
        if (file.failed)
            return false;

        // With 65,000 bytes waiting, a write of 1,000 would pass the 65,536 limit, so the waiting
        // bytes go out first and the new ones start the buffer again.
        if (bufferUsed + numBytes > streamBufferBytes && ! flushBuffer())
            return false;

        // The buffer is empty here: with anything in it, a block this large would have forced the
        // flush above. Writing it directly therefore keeps the bytes in order.
        if (numBytes >= streamBufferBytes)
        {
            const auto ok = file.writeAt (position, static_cast<const char*> (data), numBytes);
            position += (juce::int64) numBytes;
            return ok;
        }

        if (bufferUsed == 0)
            bufferStart = position;

        std::memcpy (buffer.get() + bufferUsed, data, numBytes);
        bufferUsed += numBytes;
        position += (juce::int64) numBytes;
        return true;
    }

private:
    bool flushBuffer()
    {
        if (bufferUsed == 0)
            return ! file.failed;

        const auto ok = file.writeAt (bufferStart, buffer.get(), bufferUsed);
        bufferUsed = 0;
        return ok;
    }

    OutputFile& file;
    juce::HeapBlock<char> buffer;
    size_t bufferUsed = 0;
    juce::int64 bufferStart = 0, position = 0;
};

//==============================================================================
OutputFile::~OutputFile()
{
    if (fd >= 0)
        ::close (fd);

    removeTemporary();
}

// An unnamed file disappears when its descriptor is closed, so only a file that has been given a
// name needs unlinking.
void OutputFile::removeTemporary()
{
    if (temporary != juce::File())
        ::unlink (temporary.getFullPathName().toRawUTF8());

    temporary = juce::File();
}

bool OutputFile::create (const juce::File& targetFile, juce::String& error)
{
    target = targetFile;
    const auto folder = target.getParentDirectory().getFullPathName();

    // Linking an unnamed file into place goes through /proc; without it, the named form.
    if (::access ("/proc/self/fd", X_OK) == 0)
    {
        fd = ::open (folder.toRawUTF8(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        unnamed = fd >= 0;
    }

    // Skipped when the unnamed file was opened. O_EXCL refuses a name already in use with EEXIST,
    // the one failure that another random name can cure.
    for (int attempt = 0; fd < 0 && attempt < namingAttempts; ++attempt)
    {
        const auto candidate = temporaryNameBeside (target);
        fd = ::open (candidate.getFullPathName().toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW,
                     0666);

        if (fd >= 0)
            temporary = candidate;
        else if (errno != EEXIST)
            break;
    }

    if (fd < 0)
    {
        error = "cannot create a file in " + folder + ": " + juce::String (std::strerror (errno));
        return false;
    }

    return true;
}

std::unique_ptr<juce::OutputStream> OutputFile::createStream() { return std::make_unique<CheckedFileStream> (*this); }

bool OutputFile::writeAt (juce::int64 position, const char* data, size_t numBytes)
{
    while (! failed && numBytes > 0)
    {
        const auto written = ::pwrite (fd, data, numBytes, (off_t) position);

        if (written < 0 && errno == EINTR)
            continue;

        // A full file system takes part of a write and then refuses the rest.
        if (written <= 0)
        {
            failed = true;
            // A pwrite() that returns 0 sets no errno, so a reason is supplied for the message.
            failureErrno = written < 0 ? errno : ENOSPC;
            break;
        }

        data += written;
        numBytes -= (size_t) written;
        position += written;
        // The WAV writer returns to the header, so the furthest position counts, not the latest.
        // After 1,044 bytes, rewriting the first 44 leaves end at 1,044.
        end = juce::jmax (end, position);
    }

    return ! failed;
}

juce::String OutputFile::writeErrorText() const
{
    const auto where = "write error in " + target.getParentDirectory().getFullPathName();
    return failureErrno != 0 ? where + ": " + juce::String (std::strerror (failureErrno)) : where;
}

bool OutputFile::commit (juce::String& error)
{
    struct stat written
    {
    };

    if (! failed && (::fstat (fd, &written) != 0 || written.st_size != (off_t) end))
        failed = true, failureErrno = EIO;

    // Delayed write errors can surface here, while the old output is still in place.
    if (! failed && ::fsync (fd) != 0)
        failed = true, failureErrno = errno;

    if (failed)
    {
        error = writeErrorText();
        return false;
    }

    // A render over an existing output keeps what the user set on it, as an editor does.
    struct stat existing
    {
    };

    if (::lstat (target.getFullPathName().toRawUTF8(), &existing) == 0 && S_ISREG (existing.st_mode))
    {
        // The owner is changed before the mode, because changing it can clear the set-user-ID and
        // set-group-ID bits.
        if (::geteuid() == 0)
            (void) ::fchown (fd, existing.st_uid, existing.st_gid);

        if (::fchmod (fd, existing.st_mode & 07777) != 0)
        {
            error = "cannot set the permissions of " + target.getFullPathName();
            return false;
        }
    }

    if (unnamed && ! placeUnnamedFile (error))
        return false;

    const auto closed = ::close (fd) == 0;
    // Reset whatever close() returned, so that the destructor does not close a number that may
    // have been reused.
    fd = -1;

    if (! closed)
    {
        failureErrno = errno;
        error = writeErrorText();
        return false;
    }

    // Both names are in one folder, so the rename swaps the output in a single step. If it fails,
    // temporary is still set and the destructor removes the file.
    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        error = "cannot replace " + target.getFullPathName() + ": " + juce::String (std::strerror (errno));
        return false;
    }

    temporary = juce::File();
    return true;
}

// The unnamed file gets a name only now, and keeps it for the moment until the rename
// over the output: a link cannot replace an existing file.
bool OutputFile::placeUnnamedFile (juce::String& error)
{
    // Following this link with AT_SYMLINK_FOLLOW reaches the open file itself, which has no other
    // path to link from.
    const auto self = "/proc/self/fd/" + juce::String (fd);

    for (int attempt = 0; attempt < namingAttempts; ++attempt)
    {
        const auto candidate = temporaryNameBeside (target);

        if (::linkat (AT_FDCWD, self.toRawUTF8(), AT_FDCWD, candidate.getFullPathName().toRawUTF8(), AT_SYMLINK_FOLLOW)
            == 0)
        {
            temporary = candidate;
            return true;
        }

        if (errno != EEXIST)
            break;
    }

    error = "cannot create a file in " + target.getParentDirectory().getFullPathName() + ": "
            + juce::String (std::strerror (errno));
    return false;
}

} // namespace emberline
