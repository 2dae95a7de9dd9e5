#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>

// The name of the preset last applied or saved, readable from any thread while
// the message thread writes it: a host may save the state on a thread of its own
// while a preset is applied. Kept out of the live parameter tree for that reason;
// the saved state still carries it as the tree's "presetName".
class PresetName
{
public:
    std::optional<juce::String> get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return name;
    }

    void set (std::optional<juce::String> newName)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        name = std::move (newName);
    }

private:
    mutable std::mutex mutex;
    std::optional<juce::String> name;
};
