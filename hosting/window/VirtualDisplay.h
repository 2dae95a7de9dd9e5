#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace emberline
{

// A private X server (Xvfb) for one process, with the input and the screen a user has:
// real X input events through the XTest extension, and screenshots of the screen.
//
// Start it before anything opens the display: the constructor points DISPLAY at the new
// server, so the host and the plug-in (each with its own copy of the framework) open
// their windows there. It also creates the window manager's atoms, which the framework
// only looks up, since no window manager runs to create them. Everything else runs on
// the thread that owns the object.
class VirtualDisplay
{
public:
    VirtualDisplay (int width = 1280, int height = 800);
    ~VirtualDisplay();

    // False with a reason if the server could not be started or reached.
    bool isReady() const noexcept;
    juce::String getError() const;
    juce::String getName() const;

    // Pointer and buttons, in screen pixels; button 1 is the left button.
    void moveTo (juce::Point<int> screenPosition);
    void press (int button = 1);
    void release (int button = 1);
    void click (juce::Point<int> screenPosition, int button = 1);

    // Presses at from, moves to to in steps, releases there. The caller pumps its message
    // loop between the steps through the given callback, so the windows see a real drag.
    void drag (juce::Point<int> from, juce::Point<int> to, int steps, const std::function<void()>& betweenSteps);

    // Types printable ASCII text key by key, with Shift where a character needs it.
    void type (const juce::String& text, const std::function<void()>& betweenKeys = {});

    // Presses and releases one key given by its X key name ("Return", "Escape").
    void key (const char* keyName);

    // Sets the X resources programs read when they connect ("Xft.dpi:\t192"), as a
    // desktop's settings do; empty clears them.
    void setResources (const juce::String& text);

    // The screen's pixels in this area, as an RGB image.
    juce::Image capture (juce::Rectangle<int> area) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace emberline
