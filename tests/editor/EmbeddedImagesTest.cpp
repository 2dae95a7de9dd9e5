/*
 * Checks the images compiled into the program: their format and size, the lookup functions that
 * find them by name, and what the artwork shows. One table of expected facts drives the
 * parameterised tests, and its index is also used for the generated name lists and the double-size
 * images, so all of them must keep the same order. Decoded images are cached on first use and
 * shared by the tests. The artwork tests measure brightness, colour and alpha at chosen pixels and
 * search circles for the angle of a pointer or needle.
 */
#include <BinaryData.h>
#include <BinaryData2x.h>

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>

namespace
{

// What is expected of one embedded image, beside the data and size it was compiled with.
struct Resource
{
    const char* symbol;
    const char* fileName;
    const char* data;
    int size;
    // The size is that of the whole image. A strip stacks square frames from top to bottom, so
    // frames is height / width: 19200 / 150 = 128.
    int width, height, frames;
    bool alpha;
};

// The order is that of BinaryData's own lists. A new or moved entry also needs the index
// constants, the double-size table, the test range and the logo tests adjusted.
const Resource resources[] = {
    { "logo_hvx_png", "logo_hvx.png", BinaryData::logo_hvx_png, BinaryData::logo_hvx_pngSize, 320, 251, 1, true },
    { "logo_halvex_png", "logo_halvex.png", BinaryData::logo_halvex_png, BinaryData::logo_halvex_pngSize, 700, 108, 1,
      true },
    { "panel_metal_png", "panel_metal.png", BinaryData::panel_metal_png, BinaryData::panel_metal_pngSize, 1344, 768, 1,
      false },
    { "knob_strip_png", "knob_strip.png", BinaryData::knob_strip_png, BinaryData::knob_strip_pngSize, 150, 19200, 128,
      true },
    { "vu_meter_png", "vu_meter.png", BinaryData::vu_meter_png, BinaryData::vu_meter_pngSize, 220, 28160, 128, true },
};

juce::Image decode (const Resource& r)
{
    // The stream reads the embedded bytes in place instead of copying them, which works because
    // they exist as long as the program. Data that cannot be decoded gives an invalid image, so
    // callers check isValid().
    juce::MemoryInputStream in (r.data, (size_t) r.size, false);
    return juce::ImageFileFormat::loadFrom (in);
}

// Decoded once: the strips are large and several tests look into them.
const juce::Image& decoded (int index)
{
    // Filled on the first call and kept until the program ends, so the returned references stay
    // valid. The index is not checked.
    static const auto images = [] {
        std::vector<juce::Image> v;
        for (const auto& r : resources)
            v.push_back (decode (r));
        return v;
    }();
    return images[(size_t) index];
}

// Positions in the resources table.
constexpr int knobIndex = 3, vuIndex = 4, panelIndex = 2;

// Perceived brightness from 0 to 1, with green weighted most. Alpha is ignored, so callers that
// may meet transparent pixels must account for it themselves.
float luminance (juce::Colour c)
{
    return 0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue();
}

// The parameter is an index into resources.
class EmbeddedImage : public ::testing::TestWithParam<int>
{
};

TEST_P (EmbeddedImage, DecodesToItsSizeAndFrameCount)
{
    const auto& r = resources[GetParam()];
    const auto& image = decoded (GetParam());

    ASSERT_TRUE (image.isValid()) << r.fileName;
    EXPECT_EQ (image.getWidth(), r.width) << r.fileName;
    EXPECT_EQ (image.getHeight(), r.height) << r.fileName;

    // The editor's frame arithmetic: height / width square frames, at least one.
    EXPECT_EQ (juce::jmax (1, image.getHeight() / image.getWidth()), r.frames) << r.fileName;

    // The division above drops any remainder: a strip 19300 high would still count as 128 frames
    // of 150, so a partial frame is ruled out separately.
    if (r.frames > 1)
        EXPECT_EQ (image.getHeight() % image.getWidth(), 0) << r.fileName;
}

TEST_P (EmbeddedImage, IsAnEightBitPngOfTheRightColourType)
{
    const auto& r = resources[GetParam()];
    // The 8-byte signature and the complete IHDR chunk of 25 bytes make 33, so the reads below
    // stay inside the data.
    ASSERT_GT (r.size, 33);

    const auto* bytes = reinterpret_cast<const unsigned char*> (r.data);
    EXPECT_EQ (std::memcmp (bytes, "\x89PNG\r\n\x1a\n", 8), 0) << r.fileName;
    EXPECT_EQ (std::memcmp (bytes + 12, "IHDR", 4), 0) << r.fileName;
    // The header's fields start at byte 16 with four bytes each for width and height, which puts
    // the bit depth at 24 and the colour type at 25. Type 6 is RGB with alpha, type 2 RGB without.
    EXPECT_EQ (bytes[24], 8) << r.fileName << ": bit depth";
    EXPECT_EQ (bytes[25], r.alpha ? 6 : 2) << r.fileName << ": colour type";

    // The decoder keeps an alpha channel only where the file has one.
    EXPECT_EQ (decoded (GetParam()).hasAlphaChannel(), r.alpha) << r.fileName;
}

TEST_P (EmbeddedImage, NamedLookupReturnsTheWholeResource)
{
    const auto& r = resources[GetParam()];
    int size = -1;

    // Compares addresses, not contents: the lookup must return the embedded array itself.
    EXPECT_EQ (BinaryData::getNamedResource (r.symbol, size), r.data);
    EXPECT_EQ (size, r.size);
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (r.symbol), r.fileName);
    EXPECT_STREQ (BinaryData::namedResourceList[GetParam()], r.symbol);
    EXPECT_STREQ (BinaryData::originalFilenames[GetParam()], r.fileName);
}

// The range excludes its end, so the indices are 0 to 4. Test names may hold only letters, digits
// and underscores, which is why the symbol is used and not the file name with its dot. The TEST_P
// below is included too, as GoogleTest combines tests and parameters only when the program starts.
INSTANTIATE_TEST_SUITE_P (AllFive, EmbeddedImage, ::testing::Range (0, 5),
                          [] (const auto& info) { return std::string (resources[info.param].symbol); });

// Each image drawn at twice the size for screens with two pixels per point: twice the
// width and height, the same format, so the strips keep their 128 frames.
TEST_P (EmbeddedImage, HasATwiceTheSizeCounterpart)
{
    const auto& r = resources[GetParam()];
    // In the order of resources, since the same index selects from both.
    const std::pair<const char*, int> twice[] = {
        { BinaryData2x::logo_hvx_2x_png, BinaryData2x::logo_hvx_2x_pngSize },
        { BinaryData2x::logo_halvex_2x_png, BinaryData2x::logo_halvex_2x_pngSize },
        { BinaryData2x::panel_metal_2x_png, BinaryData2x::panel_metal_2x_pngSize },
        { BinaryData2x::knob_strip_2x_png, BinaryData2x::knob_strip_2x_pngSize },
        { BinaryData2x::vu_meter_2x_png, BinaryData2x::vu_meter_2x_pngSize },
    };
    const auto [data, size] = twice[GetParam()];
    const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);

    ASSERT_TRUE (image.isValid()) << r.fileName;
    EXPECT_EQ (image.getWidth(), 2 * r.width) << r.fileName;
    EXPECT_EQ (image.getHeight(), 2 * r.height) << r.fileName;
    EXPECT_EQ (juce::jmax (1, image.getHeight() / image.getWidth()), r.frames) << r.fileName;
    EXPECT_EQ (image.hasAlphaChannel(), r.alpha) << r.fileName;
}

TEST (BinaryDataLookup, UnknownNamesGiveNullAndZero)
{
    EXPECT_EQ (BinaryData::namedResourceListSize, 5);

    // Wrong case, the file name in place of the symbol and a trailing space must all miss; the
    // lookup does not normalise its input.
    for (const char* name : { "VU_METER_PNG", "Knob_strip_png", "vu_meter.png", "", "vu_meter_png ", "nothing" })
    {
        // Starting from -1 shows that a failed lookup really writes 0.
        int size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_EQ (size, 0) << name;
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr) << name;
    }

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

// A lookup that returns data does not prove that the name exists: the symbol lookup compares
// hashes alone, so another string with the same hash finds the image too.
TEST (BinaryDataLookup, MatchesByHashNotByName)
{
    // "oH" in place of "ng" keeps hash * 31 + c the same: 31 * ('o' - 'n') + ('H' - 'g') == 0.
    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("vu_meter_poH", size), BinaryData::vu_meter_png);
    EXPECT_EQ (size, BinaryData::vu_meter_pngSize);

    // The file-name lookup compares the names themselves.
    EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename ("vu_meter_poH"), nullptr);
}

TEST (PanelArt, IsDarkMetalWithALightSpotAtTheTopCentre)
{
    const auto& panel = decoded (panelIndex);
    ASSERT_TRUE (panel.isValid());

    // Opened once for all reads, as getPixelAt() would set up its own access for each pixel.
    const juce::Image::BitmapData bd (panel, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    // Mean brightness of a rectangle on a 0 to 255 scale. The rectangle must lie inside the image,
    // because pixel reads here are not checked against its bounds.
    auto bandMean = [&] (int x0, int y0, int w, int h) {
        double s = 0.0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                s += luminance (bd.getPixelColour (x, y));
        return s / (w * h) * 255.0;
    };

    for (int y = 0; y < panel.getHeight(); y += 2)
        for (int x = 0; x < panel.getWidth(); x += 2)
            sum += luminance (bd.getPixelColour (x, y));

    // Every second pixel in both directions was added, so the sum covers 672 * 384 samples.
    const auto mean = sum / ((panel.getWidth() / 2) * (panel.getHeight() / 2)) * 255.0;
    EXPECT_NEAR (mean, 19.0, 2.5);

    // Columns 600 to 743 are centred on the panel's middle, 672. The spot is compared with the
    // same columns near the bottom and with the top left corner.
    const auto topCentre = bandMean (600, 0, 144, 60);
    EXPECT_GT (topCentre, 2.0 * bandMean (600, 700, 144, 60));
    EXPECT_GT (topCentre, 2.0 * bandMean (0, 0, 100, 60));
    EXPECT_LT (bandMean (0, 700, 1344, 60), 12.0);
}

// Angle (degrees clockwise from 12 o'clock) of the brightest or darkest point on a circle.
float extremeAngleOnCircle (const juce::Image& strip, int frame, juce::Point<float> centre, float radius,
                            bool brightest, float fromDegrees = -180.0f, float toDegrees = 180.0f)
{
    const auto side = strip.getWidth();
    // Maps only this frame, so the coordinates below count from the frame's own top.
    const juce::Image::BitmapData bd (strip, 0, frame * side, side, side);
    // Both start values lie outside the 0 to 1 range, so the first pixel that qualifies replaces
    // them.
    auto best = brightest ? -1.0f : 2.0f;
    auto bestAngle = 0.0f;

    for (float a = fromDegrees; a < toDegrees; a += 0.25f)
    {
        const auto rad = juce::degreesToRadians (a);
        // Pixel i covers i to i + 1 with its centre at i + 0.5, so half a pixel is taken off
        // before rounding. Sine for x and minus cosine for y put 0 degrees at the top and turn
        // clockwise, as y grows downwards.
        const auto x = juce::roundToInt (centre.x + radius * std::sin (rad) - 0.5f);
        const auto y = juce::roundToInt (centre.y - radius * std::cos (rad) - 0.5f);
        const auto c = bd.getPixelColour (juce::jlimit (0, side - 1, x), juce::jlimit (0, side - 1, y));
        // Weighted by alpha, so a transparent pixel counts as dark whatever colour it stores.
        const auto l = luminance (c) * c.getFloatAlpha();

        // The search for the darkest point takes nearly opaque pixels only; otherwise the
        // transparent surroundings, weighted to 0, would win. Equal values keep the first angle
        // found.
        if (brightest ? l > best : (c.getFloatAlpha() > 0.9f && l < best))
        {
            best = l;
            bestAngle = a;
        }
    }

    return bestAngle;
}

TEST (KnobArt, PointerTurnsThroughThreeHundredDegrees)
{
    const auto& strip = decoded (knobIndex);
    ASSERT_TRUE (strip.isValid());

    for (int frame : { 0, 20, 32, 64, 96, 110, 127 })
    {
        // Frame 0 points to -150 degrees and frame 127 to +150; frame 64 is just past the top at
        // about 1.2.
        const auto expected = -150.0f + 300.0f * (float) frame / 127.0f;
        const auto found = extremeAngleOnCircle (strip, frame, { 75.0f, 75.0f }, 32.0f, true);
        // Wraps the difference into -180 to 180, so angles on either side of the bottom compare as
        // close.
        EXPECT_NEAR (std::remainder (found - expected, 360.0f), 0.0f, 3.0f) << "frame " << frame;
    }
}

TEST (KnobArt, FramesAreRoundOnATransparentGround)
{
    const auto& strip = decoded (knobIndex);
    ASSERT_TRUE (strip.isValid());

    for (int frame : { 0, 64, 127 })
    {
        // Frames are 150 pixels high, so frame 64 starts at row 9600.
        const auto y0 = frame * 150;
        EXPECT_EQ (strip.getPixelAt (0, y0).getAlpha(), 0) << frame;
        EXPECT_EQ (strip.getPixelAt (149, y0 + 149).getAlpha(), 0) << frame;
        EXPECT_EQ (strip.getPixelAt (75, y0 + 75).getAlpha(), 255) << frame;
        // A black knob: its cap stays dark away from the pointer.
        EXPECT_LT (luminance (strip.getPixelAt (75, y0 + 95)), 0.25f) << frame;
    }
}

TEST (VuMeterArt, NeedleStepsFromTheRestMarkByAFixedAngle)
{
    const auto& strip = decoded (vuIndex);
    ASSERT_TRUE (strip.isValid());

    // Around the pivot under the dome, between the dome and the caption.
    const juce::Point<float> pivot { 110.0f, 194.0f };
    float firstAngle = 0.0f;

    for (int frame : { 0, 1, 32, 64, 96, 126, 127 })
    {
        // The needle is dark, so the darkest point is sought, and only within 40 degrees of the
        // top, enough for its whole sweep of about 27 degrees to each side.
        const auto found = extremeAngleOnCircle (strip, frame, pivot, 40.0f, false, -40.0f, 40.0f);
        // Frame 64 is nearly upright: -27.3 + 0.43 * 64 = 0.22 degrees.
        const auto expected = -27.3f + 0.43f * (float) frame;
        EXPECT_NEAR (found, expected, 1.0f) << "frame " << frame;

        // The difference between the last and first frames checks the full sweep, 127 * 0.43 =
        // 54.6, free of any constant offset. It relies on frame 0 coming first in the list.
        if (frame == 0)
            firstAngle = found;
        else if (frame == 127)
            EXPECT_NEAR (found - firstAngle, 54.6f, 1.0f);
    }
}

TEST (VuMeterArt, OnlyTheNeedleMovesBetweenFrames)
{
    const auto& strip = decoded (vuIndex);
    ASSERT_TRUE (strip.isValid());

    // Points away from the needle's sweep keep their colour in every frame.
    for (auto p : { juce::Point<int> (110, 4), juce::Point<int> (20, 110), juce::Point<int> (200, 110),
                    juce::Point<int> (60, 180) })
        for (int frame : { 1, 64, 127 })
            EXPECT_EQ (strip.getPixelAt (p.x, frame * 220 + p.y), strip.getPixelAt (p.x, p.y))
                << p.toString() << " frame " << frame;

    // The corner is transparent and the middle of the dial opaque.
    EXPECT_EQ (strip.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (strip.getPixelAt (110, 110).getAlpha(), 255);
}

TEST (LogoArt, LogosSitOnATransparentBackground)
{
    // The two logos are the first entries of resources.
    for (int index : { 0, 1 })
    {
        const auto& image = decoded (index);
        ASSERT_TRUE (image.isValid());
        const auto w = image.getWidth(), h = image.getHeight();

        for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (w - 1, 0), juce::Point<int> (0, h - 1),
                        juce::Point<int> (w - 1, h - 1) })
            EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << resources[index].fileName << " " << p.toString();
    }

    // The wordmark: chrome on the left, gold on the right.
    const auto& wordmark = decoded (1);
    // Mean red and blue over the columns from x0 up to, but not including, x1.
    auto meanOfColumn = [&] (int x0, int x1) {
        float r = 0, b = 0, n = 0;
        for (int y = 0; y < wordmark.getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
            {
                const auto c = wordmark.getPixelAt (x, y);
                // Only fully opaque pixels count, so the background and the blended edges of the
                // letters do not shift the mean.
                if (c.getAlpha() == 255)
                {
                    r += c.getFloatRed();
                    b += c.getFloatBlue();
                    n += 1;
                }
            }
        // The lower limit of 1 avoids dividing by zero when no pixel is opaque.
        return std::make_pair (r / juce::jmax (n, 1.0f), b / juce::jmax (n, 1.0f));
    };

    const auto [chromeRed, chromeBlue] = meanOfColumn (0, 250);
    const auto [goldRed, goldBlue] = meanOfColumn (450, 700);
    // Chrome is neutral, so red and blue nearly match, while gold has far more red than blue.
    EXPECT_LT (std::abs (chromeRed - chromeBlue), 0.08f);
    EXPECT_GT (goldRed - goldBlue, 0.3f);
}

} // namespace
