#pragma once

#include "editor/CompactStrip.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

// The window's embedded images, decoded once per process on first use and shared by every
// window; a second window opens without decoding anything. Released when the framework
// shuts down in this module (its last instance gone), before the module unloads.
// Message thread only.
namespace EditorImages
{
enum class Id
{
    emblem,    // logo_hvx
    wordmark,  // logo_halvex
    panel,     // panel_metal
    knobStrip, // knob_strip
    vuStrip,   // vu_meter
};

// The image at its own size, or the one drawn at twice its size for screens of a pixel
// scale above 1 (null where there is none). A resource that cannot be decoded is null.
juce::Image get (Id, bool twiceTheSize = false);

// A filmstrip with its frames already resampled to this side in pixels, so that a window
// that draws them at that size copies a frame instead of resampling it at every repaint,
// and holds only what it draws. Made once per side from the strip at its own size or at
// twice it, whichever is nearer above; the source is not kept.
juce::Image stripWithSide (Id, int side);

// A filmstrip at this side kept compact (CompactStrip), with something worked out from its
// full frames (where the VU needle sits in each, for instance), once per process and side.
// The full strip is made for this only and let go afterwards.
struct CompactStripWithAreas
{
    std::shared_ptr<const CompactStrip> strip;
    std::vector<juce::Rectangle<int>> areas;
};

const CompactStripWithAreas&
compactStripWithSide (Id, int side, const std::function<std::vector<juce::Rectangle<int>> (const juce::Image&)>& find);

// The window's background, painted once per process for each size in device pixels by the
// given function and shared by every window of that size.
juce::Image background (int width, int height, const std::function<void (juce::Graphics&)>& paint);

// Drawn at this pixel scale: the large image where the screen has more than one pixel per
// point and one exists, else the normal one.
inline const juce::Image& forScale (const juce::Image& normal, const juce::Image& twice, float pixelScale)
{
    return pixelScale > 1.0f && twice.isValid() ? twice : normal;
}
} // namespace EditorImages
