#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "MessageLoop.h"

#include <memory>

namespace emberline
{

// The plug-in's editor as a host shows it: created through the hosted instance, in a
// top-level window of its own on the screen (no title bar, at a fixed place, so its
// controls sit at known screen coordinates). Message thread only.
//
// A content scale above 1 is passed to the plug-in's view as a high-DPI host passes its
// screen's scale; the window then follows the size the plug-in asks for.
class PluginWindow
{
public:
    explicit PluginWindow (juce::AudioPluginInstance&, juce::Point<int> screenPosition = { 40, 30 },
                           float contentScale = 1.0f);
    ~PluginWindow();

    bool hasEditor() const noexcept { return editor != nullptr; }

    // The editor's area on the screen.
    juce::Rectangle<int> getScreenBounds() const;

    // A point given in the editor's own coordinates (the layout's, in logical pixels), on
    // the screen.
    juce::Point<int> toScreen (juce::Point<int> editorPosition) const;

private:
    float contentScale = 1.0f;
    struct TopLevel;
    std::unique_ptr<TopLevel> window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

} // namespace emberline
