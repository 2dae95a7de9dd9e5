/*
 * Finds the shared library inside a plug-in bundle and checks, from its ELF headers alone, that
 * the file is long enough to hold what they refer to. The file header is read first; then the ends
 * of the two header tables and of each loadable segment are compared with the file size. The first
 * failure ends the check with a one-line reason.
 */
#include "ModuleFile.h"

#include <cstring>
#include <limits>

#include <elf.h>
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

// A record counts as read only when all its bytes arrive, so a file shorter than the 64-byte ELF
// header is reported as not being an ELF library.
template <typename Record>
bool readAt (juce::InputStream& stream, juce::uint64 offset, Record& record)
{
    return stream.setPosition ((juce::int64) offset)
           && stream.read (&record, (int) sizeof (Record)) == (int) sizeof (Record);
}

/** The end of a table of count entries of entrySize bytes at offset, without overflow. */
bool tableEnd (juce::uint64 offset, juce::uint64 count, juce::uint64 entrySize, juce::uint64& end)
{
    // Dividing the room above offset by count tests the product without forming it, and the zero
    // test keeps the division valid. 13 entries of 56 bytes at offset 64 end at 792.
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
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
    {
        error = "cannot read " + name;
        return false;
    }

    const auto size = (juce::uint64) stream.getTotalLength();
    Elf64_Ehdr header {};

    if (! readAt (stream, 0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0)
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

    // The loop below reads a whole Elf64_Phdr at each step of e_phentsize, so a smaller step would
    // make records overlap; a larger one works.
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

        if (! readAt (stream, header.e_phoff + (juce::uint64) i * header.e_phentsize, segment))
        {
            error = "cannot read " + name;
            return false;
        }

        // The size in the file counts, not p_memsz: zero-filled memory takes no file space. 1000
        // bytes at offset 4096 end at 5096, so a 5000-byte file is refused.
        if (segment.p_type == PT_LOAD && (! tableEnd (segment.p_offset, 1, segment.p_filesz, end) || end > size))
            return truncated ("loadable segments", end);
    }

    return true;
}

} // namespace emberline
