#include "ArtCommon.h"
#include "Artwork.h"

namespace emberline::art
{

namespace
{
constexpr int panelW = 1344, panelH = 768;
constexpr float targetMean = 19.0f / 255.0f;

// Horizontal brushing: long streaks per row, a little shared between neighbouring rows.
float brushed (int x, int y)
{
    const auto fx = (float) x;
    const auto own = 0.50f * noise1 (fx / 190.0f + 53.7f * (float) y, 11)
                     + 0.30f * noise1 (fx / 23.0f + 91.3f * (float) y, 12);
    const auto shared = 0.35f * noise1 (fx / 320.0f + 17.1f * (float) (y / 3), 13);
    const auto grain = 0.22f * (hash (x, y, 14) * 2.0f - 1.0f);
    const auto row = 0.30f * (hash (y, 0, 15) * 2.0f - 1.0f);
    return own + shared + grain + row;
}
} // namespace

juce::Image drawPanel (int scale)
{
    const auto s = juce::jmax (1, scale), w = panelW * s, h = panelH * s;
    std::vector<float> level ((size_t) (w * h));
    double sum = 0.0;

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            // The light in panel units; the brushing keeps its grain, one streak per panel row.
            const auto u = ((float) x / (float) s - panelW * 0.5f) / (float) panelW;
            const auto v = ((float) y / (float) s) / (float) panelH;

            // On brushed metal a light's reflection stretches across the grain,
            // so the spot is a soft vertical column that fades downwards.
            const auto column = std::exp (-(u * u) / (2.0f * 0.16f * 0.16f))
                                * std::exp (-(v * v) / (2.0f * 0.42f * 0.42f));
            const auto broad = std::exp (-(u * u) / (2.0f * 0.42f * 0.42f))
                               * std::exp (-(v * v) / (2.0f * 0.75f * 0.75f));
            const auto light = 0.012f + 0.10f * broad + 0.30f * column;

            const auto b = brushed (x / s, y / s);
            const auto l = light * (1.0f + 0.30f * b) + 0.004f * b;
            level[(size_t) (y * w + x)] = l;
            sum += l;
        }
    }

    const auto gain = targetMean / (float) (sum / (double) level.size());
    juce::Image img (juce::Image::RGB, w, h, false);
    juce::Image::BitmapData bd (img, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const auto l = level[(size_t) (y * w + x)] * gain;
            const auto dither = hash (x, y, 99) - 0.5f;
            auto byte = [&] (float k) {
                return (juce::uint8) juce::jlimit (0, 255, (int) std::floor (l * k * 255.0f + 0.5f + dither));
            };
            // A slightly cool steel tint.
            reinterpret_cast<juce::PixelRGB*> (bd.getPixelPointer (x, y))
                ->setARGB (255, byte (0.97f), byte (0.995f), byte (1.05f));
        }
    }

    return img;
}

} // namespace emberline::art
