#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace emberline
{

// The render's output while it is written: an unnamed file in the output's folder
// (O_TMPFILE) where the file system has them, so that even a killed render leaves
// nothing, or else a named temporary file with a short name beside it. The output is
// replaced only by commit(), once every byte has reached the file; destroying an
// uncommitted OutputFile removes what was written.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile();

    // False with a one-line reason when no file can be created in the target's folder.
    bool create (const juce::File& target, juce::String& error);

    // A buffered stream into the file that checks every write's full length: a short
    // write (a full disk) fails it and every later write. It does not own the file and
    // may be handed to a writer that deletes it.
    std::unique_ptr<juce::OutputStream> createStream();

    // Checks that everything written reached the file, gives it the permission bits (and,
    // for root, the owner) of the output it replaces, and puts it in place.
    bool commit (juce::String& error);

    // "write error in FOLDER: REASON", for the failure that stopped the writes.
    juce::String writeErrorText() const;

    // True when the unnamed form is in use.
    bool isUnnamed() const noexcept { return unnamed; }

private:
    friend class CheckedFileStream;

    bool writeAt (juce::int64 position, const char* data, size_t numBytes);
    bool placeUnnamedFile (juce::String& error);
    void removeTemporary();

    juce::File target;
    juce::File temporary; // the named form only
    int fd = -1;
    bool unnamed = false;
    bool failed = false;
    int failureErrno = 0;
    juce::int64 end = 0; // one past the last byte written

    JUCE_DECLARE_NON_COPYABLE (OutputFile)
};

} // namespace emberline
