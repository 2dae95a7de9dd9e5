#include "editor/EditorImages.h"

#include <BinaryData.h>
#include <BinaryData2x.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace EditorImages
{
namespace
{
struct Resource
{
    const char* data;
    int size;
};

constexpr int imageCount = 5;

Resource resourceFor (Id id, bool twiceTheSize)
{
    if (twiceTheSize)
    {
        switch (id)
        {
            case Id::emblem: return { BinaryData2x::logo_hvx_2x_png, BinaryData2x::logo_hvx_2x_pngSize };
            case Id::wordmark: return { BinaryData2x::logo_halvex_2x_png, BinaryData2x::logo_halvex_2x_pngSize };
            case Id::panel: return { BinaryData2x::panel_metal_2x_png, BinaryData2x::panel_metal_2x_pngSize };
            case Id::knobStrip: return { BinaryData2x::knob_strip_2x_png, BinaryData2x::knob_strip_2x_pngSize };
            case Id::vuStrip: break;
        }

        return { BinaryData2x::vu_meter_2x_png, BinaryData2x::vu_meter_2x_pngSize };
    }

    switch (id)
    {
        case Id::emblem: return { BinaryData::logo_hvx_png, BinaryData::logo_hvx_pngSize };
        case Id::wordmark: return { BinaryData::logo_halvex_png, BinaryData::logo_halvex_pngSize };
        case Id::panel: return { BinaryData::panel_metal_png, BinaryData::panel_metal_pngSize };
        case Id::knobStrip: return { BinaryData::knob_strip_png, BinaryData::knob_strip_pngSize };
        case Id::vuStrip: break;
    }

    return { BinaryData::vu_meter_png, BinaryData::vu_meter_pngSize };
}

// A framework singleton deleted at its shutdown, so no image outlives the module's
// framework (and its leak checks).
class Store : private juce::DeletedAtShutdown
{
public:
    ~Store() override { clearSingletonInstance(); }

    juce::Image get (Id id, bool twiceTheSize)
    {
        auto& slot = slots[(size_t) (twiceTheSize ? 1 : 0)][(size_t) id];

        if (! slot.decoded)
        {
            const auto resource = resourceFor (id, twiceTheSize);
            slot.decoded = true;

            if (resource.data != nullptr)
                slot.image = juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size);
        }

        return slot.image;
    }

    juce::Image stripWithSide (Id id, int side)
    {
        if (side <= 0)
            return {};

        auto& strip = resampled[(size_t) id][side];

        if (! strip.isValid())
        {
            strip = resampledStrip (id, side);
            returnFreedPages();
        }

        return strip;
    }

    const CompactStripWithAreas&
    compactStripWithSide (Id id, int side,
                          const std::function<std::vector<juce::Rectangle<int>> (const juce::Image&)>& find)
    {
        auto& entry = compact[(size_t) id][side];

        if (entry.strip == nullptr && side > 0)
        {
            {
                const auto found = resampled[(size_t) id].find (side);
                const auto full = found != resampled[(size_t) id].end() ? found->second : resampledStrip (id, side);
                entry.strip = CompactStrip::fromStrip (full);
                entry.areas = find (full);
            }

            returnFreedPages();
        }

        return entry;
    }

    juce::Image background (int width, int height, const std::function<void (juce::Graphics&)>& paint)
    {
        auto& image = backgrounds[{ width, height }];

        if (! image.isValid() && width > 0 && height > 0)
        {
            image = juce::Image (juce::Image::RGB, width, height, false);
            juce::Graphics g (image);
            paint (g);
        }

        return image;
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Store)

private:
    // The decoded image if it is kept, else a fresh decoding that is not kept.
    juce::Image peek (Id id, bool twiceTheSize)
    {
        const auto& slot = slots[(size_t) (twiceTheSize ? 1 : 0)][(size_t) id];

        if (slot.decoded)
            return slot.image;

        const auto resource = resourceFor (id, twiceTheSize);
        return resource.data != nullptr ? juce::ImageFileFormat::loadFrom (resource.data, (size_t) resource.size)
                                        : juce::Image();
    }

    // The decoded sources and full strips made for a strip are let go once it is made;
    // the allocator keeps such large blocks resident in the heap unless asked to give
    // their pages back, and a window holds none of them.
    static void returnFreedPages()
    {
#if defined(__GLIBC__)
        malloc_trim (0);
#endif
    }

    // The strip's frames at this side, from the strip at its own size or at twice it,
    // whichever is nearer above; the source is decoded for this only unless a window keeps it.
    juce::Image resampledStrip (Id id, int side)
    {
        auto source = peek (id, false);

        if (source.isValid() && side > source.getWidth())
            if (auto twice = peek (id, true); twice.isValid())
                source = twice;

        return resample (source, side);
    }

    static juce::Image resample (const juce::Image& source, int side)
    {
        const auto sourceSide = source.getWidth();

        if (! source.isValid() || sourceSide == side)
            return source;

        const auto frames = juce::jmax (1, source.getHeight() / sourceSide);
        juce::Image strip (juce::Image::ARGB, side, side * frames, true);
        juce::Graphics g (strip);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

        // Each frame from its own square, so that no row of a neighbouring frame bleeds in.
        for (int i = 0; i < frames; ++i)
            g.drawImage (source.getClippedImage ({ 0, i * sourceSide, sourceSide, sourceSide }), 0, i * side, side,
                         side, 0, 0, sourceSide, sourceSide);

        return strip;
    }

    struct Slot
    {
        juce::Image image;
        bool decoded = false;
    };

    std::array<std::array<Slot, imageCount>, 2> slots;
    std::array<std::map<int, juce::Image>, imageCount> resampled;
    std::map<std::pair<int, int>, juce::Image> backgrounds;

    std::array<std::map<int, CompactStripWithAreas>, imageCount> compact;
};

JUCE_IMPLEMENT_SINGLETON (Store)
} // namespace

juce::Image get (Id id, bool twiceTheSize) { return Store::getInstance()->get (id, twiceTheSize); }

juce::Image stripWithSide (Id id, int side) { return Store::getInstance()->stripWithSide (id, side); }

const CompactStripWithAreas&
compactStripWithSide (Id id, int side,
                      const std::function<std::vector<juce::Rectangle<int>> (const juce::Image&)>& find)
{
    return Store::getInstance()->compactStripWithSide (id, side, find);
}

juce::Image background (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    return Store::getInstance()->background (width, height, paint);
}
} // namespace EditorImages
