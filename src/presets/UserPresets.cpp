#include "presets/PresetManager.h"
#include "state/ParameterDocument.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace
{
const juce::String presetExtension (".hxsat");

// Regular files only: a fifo or a device behind a preset name must never be opened.
bool isRegularFile (const juce::File& file, juce::int64& size)
{
    struct stat info;

    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return false;

    size = (juce::int64) info.st_size;
    return true;
}

bool isReadableSize (const juce::File& file)
{
    juce::int64 size = 0;
    return isRegularFile (file, size) && size <= PresetManager::maxUserPresetBytes;
}

// Never through getChildFile: a name starting with '~' would leave the folder.
juce::File fileInFolder (const juce::File& folder, const juce::String& fileName)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

// Opens first and checks what was opened: a check of the name followed by an open of
// the name would open whatever had been put there meanwhile, and a FIFO would block this
// thread for ever. Non-blocking, so a FIFO or device opens at once and is then refused.
// Reads at most one byte past the limit, so a file that grows after the check is still refused.
bool readPresetData (const juce::File& file, juce::MemoryBlock& data)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
        return false;

    struct stat info;
    auto ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= PresetManager::maxUserPresetBytes;

    if (ok)
    {
        data.setSize ((size_t) PresetManager::maxUserPresetBytes + 1);
        size_t used = 0;

        while (used < data.getSize())
        {
            const auto got = ::read (fd, static_cast<char*> (data.getData()) + used, data.getSize() - used);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
            {
                ok = got == 0;
                break;
            }

            used += (size_t) got;
        }

        data.setSize (used);
    }

    ::close (fd);
    return ok && (juce::int64) data.getSize() <= PresetManager::maxUserPresetBytes;
}

// The folder's limit on a file name in bytes; Linux file systems allow 255, some fewer.
size_t maxFileNameBytes (const juce::File& folder)
{
    const auto limit = ::pathconf (folder.getFullPathName().toRawUTF8(), _PC_NAME_MAX);
    return limit > 0 ? (size_t) limit : (size_t) NAME_MAX;
}

// 128 characters can take 512 bytes in UTF-8: keep the characters whose bytes fit beside
// the extension, never cutting one in half, and no space left at the end.
juce::String fitToFileName (const juce::String& name, const juce::File& folder)
{
    const auto nameMax = maxFileNameBytes (folder);
    const auto extension = (size_t) presetExtension.getNumBytesAsUTF8();
    const auto limit = nameMax > extension ? nameMax - extension : 0;
    size_t bytes = 0;
    int characters = 0;

    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++characters)
    {
        bytes += juce::CharPointer_UTF8::getBytesRequiredFor (p.getAndAdvance());

        if (bytes > limit)
            return name.substring (0, characters).trimEnd();
    }

    return name;
}

// Spaces of every width, controls, and the characters that take no room (joiners, marks
// of direction, the byte-order mark, variation selectors, tags) show nothing on their own.
bool isInvisible (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isWhitespace (c) || c < 0x20 || (c >= 0x7f && c <= 0xa0) || c == 0xad || c == 0x34f
           || c == 0x61c || c == 0x115f || c == 0x1160 || c == 0x1680 || c == 0x17b4 || c == 0x17b5
           || (c >= 0x180b && c <= 0x180f) || (c >= 0x2000 && c <= 0x200f) || (c >= 0x2028 && c <= 0x202f)
           || (c >= 0x205f && c <= 0x206f) || c == 0x2800 || c == 0x3000 || c == 0x3164 || (c >= 0xfe00 && c <= 0xfe0f)
           || c == 0xfeff || c == 0xffa0 || (c >= 0xfff0 && c <= 0xfff8) || (c >= 0x1d173 && c <= 0x1d17a)
           || (c >= 0xe0000 && c <= 0xe0fff);
}

bool hasVisibleCharacter (const juce::String& name)
{
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (! isInvisible (p.getAndAdvance()))
            return true;

    return false;
}

// Every byte or nothing: a full disk takes part of a write and refuses the rest, and the
// framework's file stream would not notice the part it lost at its last flush.
bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
            return false;

        data += written;
        numBytes -= (size_t) written;
    }

    return true;
}

// Writes next to the target under a name the listing never shows, then renames it over the target.
bool writeWhole (const juce::XmlElement& xml, const juce::File& folder, const juce::File& target)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, juce::XmlElement::TextFormat());

    const auto temporary = fileInFolder (folder, ".saving-" + juce::Uuid().toString() + ".tmp").getFullPathName();
    const auto fd = ::open (temporary.toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0644);

    if (fd < 0)
        return false;

    const auto written = writeAll (fd, static_cast<const char*> (text.getData()), text.getDataSize())
                         && ::fsync (fd) == 0;
    const auto closed = ::close (fd) == 0;

    // One attempt: retrying a rename that failed here only stalls the message thread.
    if (written && closed && ::rename (temporary.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    ::unlink (temporary.toRawUTF8());
    return false;
}
} // namespace

std::vector<UserPreset> PresetManager::listUserPresets() const
{
    std::vector<UserPreset> presets;

    // One pass over the folder with one stat per candidate: the framework's iterator
    // takes two more system calls per entry, which a folder of thousands feels.
    if (auto* folder = ::opendir (presetDirectory.getFullPathName().toRawUTF8()))
    {
        const auto folderFd = ::dirfd (folder);

        while (const auto* entry = ::readdir (folder))
        {
            const auto fileName = juce::String::fromUTF8 (entry->d_name);

            // Exactly ".hxsat", letter case included; links count as what they point to.
            if (! fileName.endsWith (presetExtension))
                continue;

            struct stat info;

            if (::fstatat (folderFd, entry->d_name, &info, 0) != 0 || ! S_ISREG (info.st_mode)
                || (juce::int64) info.st_size > maxUserPresetBytes)
                continue;

            presets.push_back (
                { fileName.dropLastCharacters (presetExtension.length()), fileInFolder (presetDirectory, fileName) });
        }

        ::closedir (folder);
    }

    // Names equal but for letter case keep a fixed order. A stable sort never reads outside
    // the list, even should the natural comparison of odd names not be a strict order.
    std::stable_sort (presets.begin(), presets.end(), [] (const UserPreset& a, const UserPreset& b) {
        const auto order = a.name.compareNatural (b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });

    return presets;
}

juce::File PresetManager::findUserPresetFile (const juce::String& name) const
{
    for (const auto& preset : listUserPresets())
        if (preset.name == name)
            return preset.file;

    return {};
}

bool PresetManager::loadUserPreset (const juce::File& file)
{
    if (file == juce::File() || file.getParentDirectory() != presetDirectory)
        return false;

    juce::MemoryBlock data;

    if (! readPresetData (file, data))
        return false;

    const auto values = ParameterDocument::readPreset (data.getData(), data.getSize());

    if (! values.has_value())
        return false;

    for (const auto& value : *values)
        setParameterValue (value.id, value.plain);

    setPresetName (file.getFileNameWithoutExtension());
    return true;
}

bool PresetManager::saveUserPreset (const juce::String& typedName)
{
    // Trimmed again once the removed characters are gone: ": :" would leave " ".
    auto name = juce::File::createLegalFileName (typedName.trim()).trim();

    if (! hasVisibleCharacter (name))
        return false;

    for (const auto& preset : factory())
    {
        if (name == juce::String::fromUTF8 (preset.name))
        {
            name << " (User)";
            break;
        }
    }

    name = fitToFileName (name, presetDirectory);

    if (! hasVisibleCharacter (name))
        return false;

    const auto xml = ParameterDocument::writePreset (apvts.copyState());

    if (xml == nullptr)
        return false;

    if (! writeWhole (*xml, presetDirectory, fileInFolder (presetDirectory, name + presetExtension)))
        return false;

    setPresetName (name);
    return true;
}

bool PresetManager::deleteCurrentUserPreset()
{
    const auto file = findUserPresetFile (currentPresetName());

    if (file == juce::File())
        return false;

    const auto deleted = file.deleteFile();
    setPresetName ("Custom");
    return deleted;
}
