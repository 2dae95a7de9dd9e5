/*
 * Builds the path of the library a bundle holds for this machine, and tests a library by reading
 * its headers alone, without mapping it. The check goes from the open descriptor to the file type,
 * the ELF header, both header tables and then each program header. The first failure fills in the
 * reason and ends it. Every offset comes from the file itself, so readAt and tableEnd guard the
 * arithmetic.
 */
#include "ModuleFile.h"

#include <cstring>
#include <limits>

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/utsname.h>

namespace emberline
{

namespace
{
juce::String machineName()
{
    struct utsname name
    {
    };
    return uname (&name) == 0 ? juce::String (name.machine) : juce::String();
}

// Reads one whole record at an absolute offset; a short read counts as failure. The range test
// comes first because off_t is signed and a huge offset would turn negative.
template <typename Record>
bool readAt (int fd, juce::uint64 offset, Record& record)
{
    return offset <= (juce::uint64) std::numeric_limits<off_t>::max()
           && ::pread (fd, &record, sizeof (Record), (off_t) offset) == (ssize_t) sizeof (Record);
}

// Closes the descriptor it holds.
struct Descriptor
{
    explicit Descriptor (int f)
        : fd (f)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    const int fd;
};

// The end of a table of count entries of entrySize bytes at offset, without overflow.
bool tableEnd (juce::uint64 offset, juce::uint64 count, juce::uint64 entrySize, juce::uint64& end)
{
    // Dividing the remaining range avoids a product that could wrap to a small, plausible end. For
    // offset 64 and 13 entries of 56 bytes the end is 792. A count of 0 skips the division, and
    // the end is the offset.
    if (count != 0 && entrySize > (std::numeric_limits<juce::uint64>::max() - offset) / count)
        return false;

    end = offset + count * entrySize;
    return true;
}
} // namespace

juce::File moduleFileInBundle (const juce::File& bundle)
{
    return bundle.getChildFile ("Contents")
        .getChildFile (machineName() + "-linux")
        .getChildFile (bundle.getFileNameWithoutExtension() + ".so");
}

bool checkElfFileIsComplete (const juce::File& file, juce::String& error)
{
    const auto name = file.getFileName();

    // Opened first and the open file checked: a FIFO would block the reading for ever,
    // and whatever the name meant a moment ago is not what is read now.
    const Descriptor descriptor (
        ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status
    {
    };

    if (descriptor.fd < 0 || ::fstat (descriptor.fd, &status) != 0)
    {
        error = "cannot read " + name;
        return false;
    }

    if (! S_ISREG (status.st_mode))
    {
        error = name + " is not a regular file";
        return false;
    }

    const auto fd = descriptor.fd;
    const auto size = (juce::uint64) status.st_size;
    Elf64_Ehdr header {};

    if (! readAt (fd, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0)
    {
        error = name + " is not an ELF shared library";
        return false;
    }

    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB)
    {
        error = name + " is not a 64-bit little-endian ELF file";
        return false;
    }

    auto truncated = [&] (const juce::String& what, juce::uint64 end) {
        error = name + " is truncated: its " + what + " end at byte " + juce::String (end) + ", the file has "
                + juce::String (size) + " bytes";
        return false;
    };

    juce::uint64 end = 0;

    // Entries shorter than Elf64_Phdr would make the reads below run into the next entry. Longer
    // ones are fine, since the loop steps by e_phentsize.
    if (header.e_phnum > 0 && header.e_phentsize < sizeof (Elf64_Phdr))
    {
        error = name + " has a damaged ELF header";
        return false;
    }

    if (! tableEnd (header.e_phoff, header.e_phnum, header.e_phentsize, end) || end > size)
        return truncated ("program headers", end);

    if (header.e_shoff != 0 && (! tableEnd (header.e_shoff, header.e_shnum, header.e_shentsize, end) || end > size))
        return truncated ("section headers", end);

    for (int i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment {};

        if (! readAt (fd, header.e_phoff + (juce::uint64) i * header.e_phentsize, segment))
        {
            error = "cannot read " + name;
            return false;
        }

        // p_filesz counts, not p_memsz: the zero-filled rest of a segment takes no bytes in the
        // file.
        if (segment.p_type == PT_LOAD && (! tableEnd (segment.p_offset, 1, segment.p_filesz, end) || end > size))
            return truncated ("loadable segments", end);
    }

    return true;
}

} // namespace emberline
