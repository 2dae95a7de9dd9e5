/*
 * Compresses a filmstrip by comparing its frames with the first one, and rebuilds a frame from the
 * result. fromStrip() fills three vectors chained by index: a frame's range points into the runs,
 * and a run's firstPixel points into the pixels. copyFrame() first brings the target back to the
 * first frame, by a full copy or by undoing the held frame's runs, then lays the wanted frame's
 * runs on top.
 */
#include "editor/CompactStrip.h"

#include <cstring>

namespace
{
// Pixels that match between two differing ones cost less copied along than a run of their own.
constexpr int gapKeptInRun = 8;

// Only for ARGB images, whose four-byte pixels can be compared and copied as single words.
const uint32_t* rowOf (const juce::Image::BitmapData& data, int y)
{
    return reinterpret_cast<const uint32_t*> (data.getLinePointer (y));
}
} // namespace

std::shared_ptr<const CompactStrip> CompactStrip::fromStrip (const juce::Image& source)
{
    const auto side = source.getWidth();

    if (side <= 0 || source.getHeight() < side)
        return {};

    // One layout for every frame: premultiplied ARGB, four bytes a pixel.
    const auto strip = source.convertedToFormat (juce::Image::ARGB);
    // Whole frames only: a strip 30 wide and 100 high gives 3, and its last 10 rows are dropped.
    const auto frames = strip.getHeight() / side;

    auto compact = std::make_shared<CompactStrip>();
    compact->side = side;
    compact->firstFrame = juce::Image (juce::Image::ARGB, side, side, false);
    compact->frameRuns.reserve ((size_t) frames);

    const juce::Image::BitmapData from (strip, juce::Image::BitmapData::readOnly);
    {
        const juce::Image::BitmapData first (compact->firstFrame, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < side; ++y)
            std::memcpy (first.getLinePointer (y), rowOf (from, y), (size_t) side * sizeof (uint32_t));
    }

    for (int i = 0; i < frames; ++i)
    {
        const auto begin = compact->runs.size();

        // Frame 0 skips the loop and gets an empty range, which keeps frameRuns indexed by frame
        // number.
        for (int y = 0; i > 0 && y < side; ++y)
        {
            const auto* row = rowOf (from, i * side + y);
            const auto* base = rowOf (from, y);

            for (int x = 0; x < side;)
            {
                if (row[x] == base[x])
                {
                    ++x;
                    continue;
                }

                // A run ends where gapKeptInRun pixels in a row match the first frame.
                auto end = x + 1;

                for (auto matching = 0; end < side && matching < gapKeptInRun; ++end)
                    matching = row[end] == base[end] ? matching + 1 : 0;

                // Gives back the matching tail, so a run ends on a pixel that differs. Differences
                // at x = 10 and 15 make one run of 6 with the four equal pixels inside; eight
                // equal pixels between them would split it in two.
                while (end > x + 1 && row[end - 1] == base[end - 1])
                    --end;

                // The size is read before the insert, so firstPixel is where this run's pixels
                // will start.
                compact->runs.push_back ({ y, x, end - x, compact->pixels.size() });
                compact->pixels.insert (compact->pixels.end(), row + x, row + end);
                x = end;
            }
        }

        compact->frameRuns.push_back ({ begin, compact->runs.size() });
    }

    compact->runs.shrink_to_fit();
    compact->pixels.shrink_to_fit();
    return compact;
}

void CompactStrip::copyFrame (int index, juce::Image& frame, int held) const
{
    if (frameRuns.empty())
        return;

    if (! frame.isValid() || frame.getFormat() != juce::Image::ARGB || frame.getWidth() != side
        || frame.getHeight() != side)
    {
        frame = juce::Image (juce::Image::ARGB, side, side, false);
        // A new image holds no frame, so the caller's held index no longer applies.
        held = -1;
    }

    const juce::Image::BitmapData first (firstFrame, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (frame, juce::Image::BitmapData::writeOnly);
    auto write = [&] (const Run& run, const uint32_t* from) {
        std::memcpy (reinterpret_cast<uint32_t*> (to.getLinePointer (run.y)) + run.x, from,
                     (size_t) run.length * sizeof (uint32_t));
    };

    // A held index that doesn't match the image's real content would leave stale pixels outside
    // the runs; one out of range just costs the full copy.
    if (held >= 0 && held < getFrameCount())
    {
        // Back to the first frame where the held one differs from it.
        const auto undo = frameRuns[(size_t) held];

        for (auto r = undo.begin; r < undo.end; ++r)
            write (runs[r], reinterpret_cast<const uint32_t*> (first.getLinePointer (runs[r].y)) + runs[r].x);
    }
    else
    {
        for (int y = 0; y < side; ++y)
            std::memcpy (to.getLinePointer (y), first.getLinePointer (y), (size_t) side * sizeof (uint32_t));
    }

    const auto range = frameRuns[(size_t) juce::jlimit (0, getFrameCount() - 1, index)];

    for (auto r = range.begin; r < range.end; ++r)
        write (runs[r], pixels.data() + runs[r].firstPixel);
}

size_t CompactStrip::getByteCount() const noexcept
{
    return (size_t) side * (size_t) side * sizeof (uint32_t) + frameRuns.size() * sizeof (Range)
           + runs.size() * sizeof (Run) + pixels.size() * sizeof (uint32_t);
}
