#include <gtest/gtest.h>

#include <optional>

#include <pwd.h>
#include <unistd.h>

#include "presets/PresetManager.h"
#include "support/TempPresetFolder.h"

namespace
{
juce::File presetsUnder (const juce::File& configHome)
{
    return configHome.getChildFile ("Halvex").getChildFile ("Emberline").getChildFile ("Presets");
}
} // namespace

// XDG_CONFIG_HOME names the folder only when it is an absolute path; anything
// else is ignored and the folder falls back to ~/.config.
TEST (PresetDirectory, FollowsOnlyAnAbsoluteConfigHome)
{
    TempPresetFolder temp;
    const auto home = temp.root.getChildFile ("home");
    const auto fallback = presetsUnder (home.getChildFile (".config"));
    const auto absolute = temp.root.getChildFile ("config");

    const struct
    {
        const char* description;
        juce::String value;
        juce::File expected;
    } cases[] = {
        { "absolute", absolute.getFullPathName(), presetsUnder (absolute) },
        { "absolute with a trailing slash", absolute.getFullPathName() + "/", presetsUnder (absolute) },
        { "empty", "", fallback },
        { "relative", "config", fallback },
        { "relative to the working folder", "./config", fallback },
        { "tilde", "~", fallback },
        { "tilde and a folder", "~/elsewhere", fallback },
        { "another user's tilde", "~root/.config", fallback },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ::setenv ("XDG_CONFIG_HOME", c.value.toRawUTF8(), 1);
        EXPECT_EQ (PresetManager::defaultPresetDirectory().getFullPathName(), c.expected.getFullPathName());
    }

    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (PresetManager::defaultPresetDirectory().getFullPathName(), fallback.getFullPathName());
}

// Without XDG_CONFIG_HOME the folder is under HOME, and only an absolute HOME counts:
// an empty or relative one gives way to the home of the password database, as a
// relative XDG_CONFIG_HOME does, so the folder never depends on the working folder.
TEST (PresetDirectory, FollowsOnlyAnAbsoluteHome)
{
    TempPresetFolder temp;
    const auto home = temp.root.getChildFile ("home");
    const auto* account = ::getpwuid (::getuid());
    ASSERT_NE (account, nullptr);
    const auto fallback = presetsUnder (juce::File (juce::String::fromUTF8 (account->pw_dir)).getChildFile (".config"));
    ASSERT_NE (fallback, presetsUnder (home.getChildFile (".config")));

    const struct
    {
        const char* description;
        std::optional<juce::String> value;
        juce::File expected;
    } cases[] = {
        { "absolute", home.getFullPathName(), presetsUnder (home.getChildFile (".config")) },
        { "unset", std::nullopt, fallback },
        { "empty", juce::String(), fallback },
        { "relative", juce::String ("home"), fallback },
        { "relative to the working folder", juce::String ("./home"), fallback },
        { "tilde", juce::String ("~"), fallback },
    };

    ::unsetenv ("XDG_CONFIG_HOME");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);

        if (c.value.has_value())
            ::setenv ("HOME", c.value->toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");

        EXPECT_EQ (PresetManager::defaultPresetDirectory().getFullPathName(), c.expected.getFullPathName());
    }
}
