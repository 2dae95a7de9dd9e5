#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

// Points the per-user folders at a fresh temporary directory for as long as it lives.
// Construct it before the processor, so the processor's preset folder lands inside `root`.
// Both XDG_CONFIG_HOME and HOME are redirected: the framework resolves the user
// application-data folder through HOME ("~/.config") when it does not read XDG_CONFIG_HOME.
class TempPresetFolder
{
public:
    TempPresetFolder()
        : root (
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getNonexistentChildFile ("emberline-presets-" + juce::String::toHexString (juce::Random().nextInt64()),
                                          {}, false)),
          savedConfigHome (read ("XDG_CONFIG_HOME")),
          savedHome (read ("HOME"))
    {
        root.createDirectory();
        root.getChildFile ("home").createDirectory();
        root.getChildFile ("config").createDirectory();
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    }

    ~TempPresetFolder()
    {
        restore ("XDG_CONFIG_HOME", savedConfigHome);
        restore ("HOME", savedHome);
        root.deleteRecursively();
    }

    const juce::File root;

private:
    static std::optional<std::string> read (const char* name)
    {
        if (const char* value = std::getenv (name))
            return std::string (value);

        return std::nullopt;
    }

    static void restore (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    const std::optional<std::string> savedConfigHome, savedHome;

    JUCE_DECLARE_NON_COPYABLE (TempPresetFolder)
};
