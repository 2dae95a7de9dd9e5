#include "editor/CompactStrip.h"
#include "editor/EditorImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// The number of pixels of frame `index` of a strip that differ from `frame`; -1 when the sizes differ.
int pixelsDifferingFromStrip (const juce::Image& strip, int index, const juce::Image& frame)
{
    const auto side = strip.getWidth();

    if (frame.getWidth() != side || frame.getHeight() != side || frame.getFormat() != juce::Image::ARGB)
        return -1;

    const auto argb = strip.convertedToFormat (juce::Image::ARGB);
    const juce::Image::BitmapData a (argb, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (frame, juce::Image::BitmapData::readOnly);
    int differing = 0;

    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            differing += std::memcmp (a.getPixelPointer (x, index * side + y), b.getPixelPointer (x, y), 4) != 0;

    return differing;
}

void expectEveryFrameBack (const juce::Image& strip, const char* name)
{
    const auto compact = CompactStrip::fromStrip (strip);
    ASSERT_NE (compact, nullptr) << name;

    const auto side = strip.getWidth();
    ASSERT_EQ (compact->getSide(), side) << name;
    ASSERT_EQ (compact->getFrameCount(), strip.getHeight() / side) << name;

    // Each frame made whole, then one frame image changed from frame to frame as a meter
    // does: up, down, and by jumps.
    const auto frames = compact->getFrameCount();
    for (int i = 0; i < frames; ++i)
    {
        juce::Image frame;
        compact->copyFrame (i, frame);
        ASSERT_EQ (pixelsDifferingFromStrip (strip, i, frame), 0) << name << ", frame " << i << " made whole";
    }

    std::vector<int> order;
    for (int i = 0; i < frames; ++i)
        order.push_back (i);
    for (int i = frames - 1; i >= 0; --i)
        order.push_back (i);
    for (int i = 0; i < frames; ++i)
        order.push_back ((i * 37 + 11) % frames);

    juce::Image frame;
    int held = -1;
    for (const auto i : order)
    {
        compact->copyFrame (i, frame, held);
        held = i;
        ASSERT_EQ (pixelsDifferingFromStrip (strip, i, frame), 0) << name << ", frame " << i;
    }
}

// Frames over a soft gradient, with differences where a run starts or ends at a row's
// edges, in the first and last rows, a gap just under and over what a run keeps, and a
// frame the same as the first.
juce::Image edgeStrip (juce::Image::PixelFormat format)
{
    constexpr int side = 24, frames = 5;
    juce::Image strip (format, side, side * frames, true);

    for (int i = 0; i < frames; ++i)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                strip.setPixelAt (x, i * side + y, juce::Colour::greyLevel ((float) (x + y) / 64.0f));

    auto mark = [&] (int frame, int x, int y) { strip.setPixelAt (x, frame * side + y, juce::Colours::red); };

    mark (1, 0, 0);
    mark (1, side - 1, side - 1);
    mark (2, 3, 5);
    mark (2, 3 + 8, 5);     // seven matching pixels between
    mark (2, 3 + 8 + 9, 5); // eight
    for (int y = 0; y < side; ++y)
        mark (3, side - 1, y);
    // Frame 4 is the first one again.
    return strip;
}

TEST (CompactStrip, GivesEveryFrameBackByteForByte)
{
    expectEveryFrameBack (edgeStrip (juce::Image::ARGB), "edges, ARGB");
    expectEveryFrameBack (edgeStrip (juce::Image::RGB), "edges, RGB");

    juce::Image translucent (juce::Image::ARGB, 10, 30, true);
    translucent.setPixelAt (4, 14, juce::Colours::white.withAlpha (0.3f));
    expectEveryFrameBack (translucent, "translucent");

    expectEveryFrameBack (juce::Image (juce::Image::ARGB, 16, 16, true), "one frame");
}

TEST (CompactStrip, ClampsTheFrameAndRemakesAFrameOfAnotherSize)
{
    const auto strip = edgeStrip (juce::Image::ARGB);
    const auto compact = CompactStrip::fromStrip (strip);

    juce::Image frame (juce::Image::RGB, 7, 7, true);
    compact->copyFrame (-3, frame);
    EXPECT_EQ (pixelsDifferingFromStrip (strip, 0, frame), 0);
    compact->copyFrame (99, frame);
    EXPECT_EQ (pixelsDifferingFromStrip (strip, 4, frame), 0);
}

TEST (CompactStrip, HoldsNoFrameForAnImageShorterThanItsWidth)
{
    EXPECT_EQ (CompactStrip::fromStrip ({}), nullptr);
    EXPECT_EQ (CompactStrip::fromStrip (juce::Image (juce::Image::ARGB, 20, 19, true)), nullptr);
}

// The window's VU strip at the meters' sides for scales 1 and 2: what a meter shows is the
// resampled strip's own frame, in a small part of its memory.
TEST (CompactStrip, TheVuStripComesBackWholeInAFractionOfItsSize)
{
    for (const auto side : { 185, 370 })
    {
        const auto full = EditorImages::stripWithSide (EditorImages::Id::vuStrip, side);
        ASSERT_EQ (full.getWidth(), side);
        expectEveryFrameBack (full, "VU strip");

        const auto compact = CompactStrip::fromStrip (full);
        const auto fullBytes = (size_t) full.getWidth() * (size_t) full.getHeight() * 4;
        EXPECT_LT (compact->getByteCount(), fullBytes / 8) << side;
    }
}

} // namespace
