#include "presets/PresetManager.h"
#include "state/NumberText.h"
#include "state/SafeXmlReader.h"

#include "ParameterIds.h"
#include "Parameters.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>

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

// Reads at most one byte past the limit, so a file that grows after the check is still refused.
bool readPresetData (const juce::File& file, juce::MemoryBlock& data)
{
    if (! isReadableSize (file))
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    in.readIntoMemoryBlock (data, (ssize_t) PresetManager::maxUserPresetBytes + 1);

    return (juce::int64) data.getSize() <= PresetManager::maxUserPresetBytes && ! in.getStatus().failed();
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

// Writes next to the target under a name the listing never shows, then renames it over the target.
bool writeWhole (const juce::XmlElement& xml, const juce::File& folder, const juce::File& target)
{
    const auto temporary = fileInFolder (folder, ".saving-" + juce::Uuid().toString() + ".tmp");
    juce::TemporaryFile cleanup (target, temporary);

    {
        juce::FileOutputStream out (temporary);

        if (! out.openedOk())
            return false;

        xml.writeTo (out, juce::XmlElement::TextFormat());
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // One attempt: retrying a rename that failed here only stalls the message thread.
    return temporary.replaceFileIn (target);
}
} // namespace

std::vector<UserPreset> PresetManager::listUserPresets() const
{
    std::vector<UserPreset> presets;

    for (const auto& file : presetDirectory.findChildFiles (juce::File::findFiles, false, "*" + presetExtension,
                                                            juce::File::FollowSymlinks::yes))
        // The framework matches the wildcard ignoring case; only ".hxsat" itself is a preset.
        if (file.getFileName().endsWith (presetExtension) && isReadableSize (file))
            presets.push_back ({ file.getFileNameWithoutExtension(), file });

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

    // Strict UTF-8, no DTD and limits on nesting and element count: a damaged or hostile
    // file can neither hang this thread nor set parameters thousands of times.
    const auto xml = SafeXmlReader::parse (data.getData(), data.getSize());

    if (xml == nullptr)
        return false;

    bool sawTubeHarm = false;

    for (const auto* child : xml->getChildIterator())
    {
        if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
            continue;

        const auto id = child->getStringAttribute ("id");
        auto value = (float) NumberText::read (child->getStringAttribute ("value"));

        // "nan" is not a number either, and must not reach the audio path.
        if (std::isnan (value))
            value = 0.0f;

        setParameterValue (id, value);

        if (id == ParameterIds::tubeHarm)
            sawTubeHarm = true;
    }

    if (! sawTubeHarm)
        setParameterValue (ParameterIds::tubeHarm, Parameters::defaultOf (ParameterIds::tubeHarm));

    setPresetName (file.getFileNameWithoutExtension());
    return true;
}

bool PresetManager::saveUserPreset (const juce::String& typedName)
{
    auto name = juce::File::createLegalFileName (typedName.trim());

    if (name.isEmpty())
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

    if (name.isEmpty())
        return false;

    auto xml = apvts.copyState().createXml();

    if (xml == nullptr)
        return false;

    xml->removeAttribute ("presetName");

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
