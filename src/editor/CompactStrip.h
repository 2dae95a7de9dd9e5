#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <vector>

// A filmstrip of square frames kept as its first frame plus, for every other frame, the
// runs of pixels where it differs from the first. A VU strip's frames differ only around
// the needle, so this holds a fraction of the full strip; a frame comes back byte for byte.
class CompactStrip
{
public:
    // From square frames stacked vertically; null for an image that holds no frame.
    static std::shared_ptr<const CompactStrip> fromStrip (const juce::Image& strip);

    int getSide() const noexcept { return side; }
    int getFrameCount() const noexcept { return (int) frameRuns.size(); }

    // Writes frame `index` (clamped to the strip) into `frame`, which is made an ARGB
    // image of the strip's side if it is not one already. Where `frame` already holds
    // frame `held` of this strip, only the pixels the two frames change are written.
    void copyFrame (int index, juce::Image& frame, int held = -1) const;

    // What it holds, for the benchmark notes and their test.
    size_t getByteCount() const noexcept;

private:
    struct Run
    {
        int y, x, length;
        size_t firstPixel; // into pixels
    };

    struct Range
    {
        size_t begin, end; // into runs
    };

    int side = 0;
    juce::Image firstFrame;
    std::vector<Range> frameRuns;
    std::vector<Run> runs;
    std::vector<uint32_t> pixels;
};
