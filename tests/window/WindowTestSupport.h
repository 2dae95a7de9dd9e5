#pragma once

// The built Emberline.vst3 with its editor on the screen, the way a user meets it.

#include "AudioFeeder.h"
#include "HostedPlugin.h"
#include "PluginWindow.h"
#include "VirtualDisplay.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace emberline::windowtest
{

inline VirtualDisplay* display = nullptr;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

juce::File builtBundle();

// Points the user application-data directory at a fresh folder while it lives.
class ScopedConfigHome
{
public:
    ScopedConfigHome();
    ~ScopedConfigHome();

    juce::File presetFolder() const;
    const juce::File root;

private:
    juce::String previous;
    bool hadPrevious = false;
};

// A fresh instance of the built bundle, prepared for stereo, its editor on the screen.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void openWindow();
    void closeWindow();

    // The layout's coordinates (logical editor pixels) on the screen.
    juce::Point<int> at (int x, int y) const
    {
        const auto scale = (float) window->getScreenBounds().getWidth() / 1000.0f;
        return window->getScreenBounds().getPosition()
               + (juce::Point<float> ((float) x, (float) y) * scale).roundToInt();
    }

    // A real click at a point of the layout; the windows get time to react.
    void clickAt (int x, int y, int settleMs = 200);

    // The editor's pixels as the screen shows them (device pixels).
    juce::Image screenshot() const;

    float plain (const juce::String& id) const;

    // The "presetName" the plug-in saves with the host's project.
    juce::String presetName() const;

    // Moves the pointer off the window, so no control is drawn under the mouse.
    void movePointerAway();

    // The content scale the host passes to the plug-in's view; set before SetUp.
    float contentScale = 1.0f;

    // Device pixels per layout pixel the window is expected at; 0 for the content scale.
    float expectedScale = 0.0f;

    // Real key events, with the windows given time to react.
    void typeName (const juce::String& text);
    void pressKey (const char* keyName);

    // What the host or the screen should show soon after an input: the message loop
    // runs until it does, for a few seconds at most (a loaded machine is slow).
    static bool eventually (const std::function<bool()>& condition, int timeoutMs = 4000);

    juce::File presetFile (const juce::String& name) const;

    ScopedConfigHome configHome;
    std::unique_ptr<HostedPlugin> plugin;
    std::unique_ptr<PluginWindow> window;
};

// True when no pixel of the area differs by more than the tolerance in any channel.
// Repainting a part of the window can move its background by a few steps (the panel
// image is resampled per repainted area), so a look is compared with a little room.
bool sameLook (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 12);

// Pixels within the area close to a colour (each channel within tolerance).
int countPixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 30);

// The horizontal extent of light text (near white) within the area; empty if none.
juce::Range<int> lightTextExtent (const juce::Image& image, juce::Rectangle<int> area);

bool writePng (const juce::Image& image, const juce::File& file);

// A window test run once per host content scale: at 1 and on a high-DPI screen at 2.
class HostScaleWindowTest : public WindowTest, public ::testing::WithParamInterface<float>
{
protected:
    HostScaleWindowTest() { contentScale = GetParam(); }

    // An area of the layout (logical editor pixels) in the screenshot's device pixels.
    juce::Rectangle<int> inShot (juce::Rectangle<int> area) const
    {
        return (area.toFloat() * contentScale).toNearestInt();
    }
};

// "Scale1", "Scale2": the suffix of each scale's test names.
std::string scaleName (const ::testing::TestParamInfo<float>& info);

} // namespace emberline::windowtest
