#include "presets/PresetManager.h"

#include "ParameterIds.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace
{
const juce::String presetExtension (".hxsat");

// A saved preset holds eleven tags. Every element needs a '<', so this bounds both the
// nesting depth the parser recurses into and the number of parameter writes.
constexpr int maxMarkupCount = 256;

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
bool readPresetText (const juce::File& file, juce::String& text)
{
    if (! isReadableSize (file))
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) PresetManager::maxUserPresetBytes + 1);

    if ((juce::int64) data.getSize() > PresetManager::maxUserPresetBytes || in.getStatus().failed())
        return false;

    // The format is UTF-8; anything else is a foreign file.
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data.getData()), (int) data.getSize()))
        return false;

    text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    return true;
}

// Declarations can expand entities without bound or name other files; a preset needs none.
bool isPlainDocument (const juce::String& text)
{
    int markup = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '<' && ++markup > maxMarkupCount)
            return false;

    return ! text.containsIgnoreCase ("<!DOCTYPE") && ! text.containsIgnoreCase ("<!ENTITY");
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
    std::stable_sort (presets.begin(), presets.end(), [] (const UserPreset& a, const UserPreset& b)
    {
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

    juce::String text;

    if (! readPresetText (file, text) || ! isPlainDocument (text))
        return false;

    const auto xml = juce::parseXML (text);

    if (xml == nullptr)
        return false;

    bool sawTubeHarm = false;

    for (const auto* child : xml->getChildIterator())
    {
        if (! child->hasAttribute ("id") || ! child->hasAttribute ("value"))
            continue;

        const auto id = child->getStringAttribute ("id");
        auto value = (float) child->getDoubleAttribute ("value", 0.0);

        // "nan" is not a number either, and must not reach the audio path.
        if (std::isnan (value))
            value = 0.0f;

        setParameterValue (id, value);

        if (id == ParameterIds::tubeHarm)
            sawTubeHarm = true;
    }

    if (! sawTubeHarm)
        setParameterValue (ParameterIds::tubeHarm, 1.0f);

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
