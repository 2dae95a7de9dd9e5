#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace emberline
{

/** The plug-in's editor as a host shows it: created through the hosted instance, in a
    top-level window of its own on the screen (no title bar, at a fixed place, so its
    controls sit at known screen coordinates). Message thread only. */
class PluginWindow
{
public:
    explicit PluginWindow (juce::AudioPluginInstance&, juce::Point<int> screenPosition = { 40, 30 });
    ~PluginWindow();

    bool hasEditor() const noexcept { return editor != nullptr; }

    /** The editor's area on the screen. */
    juce::Rectangle<int> getScreenBounds() const;

    /** A point given in the editor's own coordinates (the layout's), on the screen. */
    juce::Point<int> toScreen (juce::Point<int> editorPosition) const;

private:
    struct TopLevel;
    std::unique_ptr<TopLevel> window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Runs the message loop for a while, or until the condition holds. */
void pumpMessagesFor (int milliseconds);
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs);

} // namespace emberline
