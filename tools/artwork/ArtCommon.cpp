/*
 * Holds the pixel helpers shared by the drawing code: repeatable noise, halving of oversized
 * pictures, blurred alpha maps and PNG output. The noise depends on nothing but its arguments, so
 * equal coordinates and seeds give equal pixels on each run. The image helpers read their source
 * and return new data; no state is kept between calls.
 */
#include "ArtCommon.h"

namespace emberline::art
{

// The casts to unsigned make negative coordinates and overflowing products wrap in a defined way.
// The low 24 bits fit a float exactly, so dividing by 2^24 gives a result from 0 up to but not
// including 1.
float hash (int x, int y, int seed) noexcept
{
    auto h = (juce::uint32) x * 374761393u + (juce::uint32) y * 668265263u + (juce::uint32) seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (float) (h & 0xffffffu) / (float) 0x1000000;
}

float noise1 (float x, int seed) noexcept
{
    // Floor, not a plain cast, keeps t in 0..1 below zero: x = -0.25 gives cell -1 and t = 0.75.
    const auto xf = std::floor (x);
    const auto i = (int) xf;
    const auto t = x - xf;
    const auto s = t * t * (3.0f - 2.0f * t);
    return mix (hash (i, 0, seed), hash (i + 1, 0, seed), s) * 2.0f - 1.0f;
}

juce::Image downsample2 (const juce::Image& src)
{
    // The source must be ARGB, as its pixels are read as PixelARGB. An odd last row or column is
    // dropped.
    const auto w = src.getWidth() / 2, h = src.getHeight() / 2;
    juce::Image dst (juce::Image::ARGB, w, h, true);
    const juce::Image::BitmapData in (src, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (dst, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            int sum[4] = {};

            for (int k = 0; k < 4; ++k)
            {
                // k = 0..3 visits (0,0), (1,0), (0,1) and (1,1) of the block.
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (
                    in.getPixelPointer (2 * x + (k & 1), 2 * y + (k >> 1)));
                sum[0] += p->getAlpha();
                sum[1] += p->getRed();
                sum[2] += p->getGreen();
                sum[3] += p->getBlue();
            }

            // Adding 2 rounds to nearest. Alpha and colour round alike, so colour stays at or
            // below alpha, as premultiplied pixels require.
            reinterpret_cast<juce::PixelARGB*> (out.getPixelPointer (x, y))
                ->setARGB ((juce::uint8) ((sum[0] + 2) / 4), (juce::uint8) ((sum[1] + 2) / 4),
                           (juce::uint8) ((sum[2] + 2) / 4), (juce::uint8) ((sum[3] + 2) / 4));
        }
    }

    return dst;
}

std::vector<float> blurredAlpha (const juce::Image& src, int radius, int passes)
{
    const auto w = src.getWidth(), h = src.getHeight();
    std::vector<float> a ((size_t) (w * h)), tmp ((size_t) (w * h));

    {
        const juce::Image::BitmapData bd (src, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                a[(size_t) (y * w + x)] = bd.getPixelColour (x, y).getFloatAlpha();
    }

    // Each pass averages 2 * radius + 1 samples along rows into tmp, then along columns back into
    // a. Samples beyond the border repeat the edge pixel. With zero passes the plain alpha is
    // returned.
    const auto n = (float) (2 * radius + 1);

    for (int p = 0; p < passes; ++p)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                float s = 0.0f;
                for (int k = -radius; k <= radius; ++k)
                    s += a[(size_t) (y * w + juce::jlimit (0, w - 1, x + k))];
                tmp[(size_t) (y * w + x)] = s / n;
            }

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                float s = 0.0f;
                for (int k = -radius; k <= radius; ++k)
                    s += tmp[(size_t) (juce::jlimit (0, h - 1, y + k) * w + x)];
                a[(size_t) (y * w + x)] = s / n;
            }
    }

    return a;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}

} // namespace emberline::art
