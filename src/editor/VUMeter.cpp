/*
 * Smooths incoming peaks into a level, maps the level to a frame number and draws that frame of a
 * shared strip. pushPeak asks for a repaint only when the number changes, limited to what
 * changedArea returns; paint then copies the frame out of the strip if the image held is of
 * another one. The needle areas are set apart from the strip and matched to it by frame count
 * alone.
 */
#include "editor/VUMeter.h"

#include "editor/VuMeterScale.h"

VUMeter::VUMeter() { setInterceptsMouseClicks (false, false); }

VUMeter::~VUMeter() = default;

void VUMeter::setStrip (std::shared_ptr<const CompactStrip> newStrip)
{
    strip = std::move (newStrip);
    shownFrame = {};
    // No frame has the number -1, so the next paint copies from the new strip even if the frame
    // number is unchanged.
    frameInImage = -1;
    repaint();
}

void VUMeter::setLabel (const juce::String& caption)
{
    label = caption;
    repaint();
}

void VUMeter::pushPeak (float peak)
{
    // The weights apply per call, so the speed of the needle depends on the tick rate. From 0, a
    // peak of 1 gives 0.7, then 0.91; a peak of 0 after that gives about 0.77.
    level = peak > level ? 0.3f * level + 0.7f * peak : 0.85f * level + 0.15f * peak;

    const auto frame = VuMeterScale::frameForLevel (level);

    if (frame != frameIndex)
    {
        const auto previous = frameIndex;
        frameIndex = frame;
        // Both frames count: the old needle must be wiped as well as the new one drawn.
        repaint (changedArea (previous, frame));
    }
}

juce::Rectangle<int> VUMeter::changedArea (int fromFrame, int toFrame) const
{
    // Only the dial moves; the caption under it stays as it is.
    const juce::Rectangle<int> dial (0, 0, getWidth(), juce::jmin (getWidth(), getHeight()));
    const auto side = strip != nullptr ? strip->getSide() : 0;
    const auto frames = strip != nullptr ? strip->getFrameCount() : 0;

    // With no strip, frames is 0 and this returns before the division by side below.
    if (frames == 0 || (int) needleAreas.size() != frames)
        return dial;

    // Clamped as in paint, so the areas are those of the frames really shown.
    const auto from = needleAreas[(size_t) juce::jlimit (0, frames - 1, fromFrame)];
    const auto to = needleAreas[(size_t) juce::jlimit (0, frames - 1, toFrame)];
    const auto both = from.isEmpty() ? to : (to.isEmpty() ? from : from.getUnion (to));

    // From the strip's pixels to the meter's, as paint draws the frame over the dial.
    const auto toMeter = juce::AffineTransform::scale ((float) dial.getWidth() / (float) side,
                                                       (float) dial.getHeight() / (float) side);
    // Rounded outwards, plus one pixel for the blending of neighbours when the frame is resampled.
    // With a side of 200 on a dial of 100, 51 to 90 becomes 25.5 to 45, then 25 to 45, then 24 to
    // 46.
    return both.toFloat().transformedBy (toMeter).getSmallestIntegerContainer().expanded (1).getIntersection (dial);
}

std::vector<juce::Rectangle<int>> VUMeter::findNeedleAreas (const juce::Image& strip)
{
    const auto side = strip.getWidth();
    const auto frames = side > 0 ? strip.getHeight() / side : 0;

    // The comparison needs three distinct frames, and the pixels are read as PixelARGB below,
    // which fits no other format.
    if (frames < 3 || strip.getFormat() != juce::Image::ARGB)
        return {};

    const juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::readOnly);
    auto at = [&] (int frame, int x, int y) {
        return reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, frame * side + y));
    };

    // The art's gradients differ by a step here and there from frame to frame; a needle or
    // its shadow differs by far more.
    auto differ = [] (const juce::PixelARGB* a, const juce::PixelARGB* b) {
        constexpr int tolerance = 6;
        return std::abs ((int) a->getAlpha() - (int) b->getAlpha()) > tolerance
               || std::abs ((int) a->getRed() - (int) b->getRed()) > tolerance
               || std::abs ((int) a->getGreen() - (int) b->getGreen()) > tolerance
               || std::abs ((int) a->getBlue() - (int) b->getBlue()) > tolerance;
    };

    // The margin covers the needle's faintest shadow and where it meets another needle's.
    constexpr int margin = 4;
    std::vector<juce::Rectangle<int>> areas ((size_t) frames);

    for (int i = 0; i < frames; ++i)
    {
        // The two others lie a third and two thirds of the strip further on, wrapping round: of 60
        // frames, frame 50 is compared with 10 and 30.
        const auto j = (i + frames / 3) % frames, k = (i + 2 * frames / 3) % frames;
        // Starts inside out, so the first hit sets all four edges and right stays below left if
        // there is none.
        int left = side, top = side, right = -1, bottom = -1;

        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const auto* c = at (i, x, y);

                // Where only frame j has its needle, c differs from j but not from k, so the pixel
                // is not counted as this frame's.
                if (differ (c, at (j, x, y)) && differ (c, at (k, x, y)))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }
            }

        // The edges found are inclusive, hence the + 1: columns 10 to 14 give 10 to 15, and 6 to
        // 19 with the margin. Without a hit the area stays empty.
        if (right >= left)
            areas[(size_t) i] = juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1)
                                    .expanded (margin)
                                    .getIntersection ({ 0, 0, side, side });
    }

    return areas;
}

void VUMeter::paint (juce::Graphics& g)
{
    if (strip == nullptr)
        return;

    const auto side = strip->getSide();
    const auto shown = juce::jlimit (0, strip->getFrameCount() - 1, frameIndex);

    if (shown != frameInImage)
    {
        // The call is passed the number of the frame the image holds so far, so frameInImage may
        // change only afterwards.
        strip->copyFrame (shown, shownFrame, frameInImage);
        frameInImage = shown;
    }

    const auto w = getWidth(), h = getHeight();

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The dial's rectangle must stay the one changedArea uses, or partial repaints would miss the
    // needle.
    g.drawImage (shownFrame, 0, 0, w, juce::jmin (w, h), 0, 0, side, side);

    if (label.isNotEmpty())
    {
        g.setColour (HVX::Col::metalLight);
        g.setFont (HVX::makeFont (11.0f, true, 0.2f));
        // The caption keeps the bottom 20 pixels and is drawn last, so it lies over the dial when
        // the height is less than the width plus 20.
        g.drawText (label, juce::Rectangle<int> (0, h - 20, w, 20), juce::Justification::centred, true);
    }
}
