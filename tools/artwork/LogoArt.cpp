/*
 * Renders the two metallic logos from vector outlines. Paths are rasterised into a coverage mask,
 * and blurred copies of it supply the bevel's slope and the drop shadow. For each pixel a tone is
 * chosen from its position, lit through the bevel normal, mapped to a metal colour and laid over
 * the shadows. All layers are premultiplied, as the compositing expects. Pictures are worked out
 * at double size and halved on request.
 */
#include "ArtCommon.h"
#include "Artwork.h"
#include "Glyphs.h"

namespace emberline::art
{

namespace
{
// Coverage of a set of filled paths, plus a blurred copy whose slope gives the bevel.
struct Shape
{
    int w = 0, h = 0;
    // Three row-major maps of w * h values: the sharp mask, the bevel's blur and the wider shadow
    // blur.
    std::vector<float> cover, soft, shadow;

    float at (const std::vector<float>& v, int x, int y) const
    {
        // Clamping lets neighbour and shadow lookups step past the border, where they reuse the
        // nearest edge value.
        return v[(size_t) (juce::jlimit (0, h - 1, y) * w + juce::jlimit (0, w - 1, x))];
    }

    // Surface normal of the bevelled shape (y down, z towards the viewer).
    Vec3 normal (int x, int y, float strength) const
    {
        // The blurred coverage acts as a height map, and central differences give its slope. At a
        // letter's top edge coverage grows downwards, so gy is positive and the normal points up,
        // towards the light.
        const auto gx = at (soft, x + 1, y) - at (soft, x - 1, y);
        const auto gy = at (soft, x, y + 1) - at (soft, x, y - 1);
        return Vec3 { -gx * strength, -gy * strength, 1.0f }.normalised();
    }
};

Shape makeShape (int w, int h, const std::vector<juce::Path>& paths, int bevel, int shadowBlur)
{
    juce::Image mask (juce::Image::SingleChannel, w, h, true);
    {
        juce::Graphics g (mask);
        g.setColour (juce::Colours::white);
        // Filling the paths one at a time keeps overlapping strokes solid.
        for (const auto& p : paths)
            g.fillPath (p);
    }

    Shape s;
    s.w = w;
    s.h = h;
    // Zero passes return the mask's alpha unblurred, which keeps the antialiased edge.
    s.cover = blurredAlpha (mask, 0, 0);
    s.soft = blurredAlpha (mask, bevel, 2);
    s.shadow = blurredAlpha (mask, shadowBlur, 3);
    return s;
}

// Tone of a polished surface reflecting a bright sky above a dark horizon.
float chromeTone (float v)
{
    // v runs from 0 at the letter's top to 1 at its foot. The pieces join at 0.62 and 0.16, with
    // the steep drop between 0.48 and 0.53 forming the horizon; v = 0.24 gives about 0.83.
    if (v < 0.48f)
        return mix (0.98f, 0.62f, std::pow (v / 0.48f, 1.3f));
    if (v < 0.53f)
        return mix (0.62f, 0.16f, smoothstep (0.48f, 0.53f, v));
    return mix (0.16f, 0.72f, std::pow ((v - 0.53f) / 0.47f, 0.8f));
}

struct Tint
{
    Vec3 dark, midTone, light;

    Vec3 at (float tone) const
    {
        // Two straight blends that meet at midTone. Gold at tone 0.25 lies halfway between dark
        // and midTone: (0.52, 0.32, 0.04).
        return tone < 0.5f ? dark + (midTone - dark) * (tone * 2.0f)
                           : midTone + (light - midTone) * ((tone - 0.5f) * 2.0f);
    }
};

const Tint chrome { { 0.10f, 0.11f, 0.12f }, { 0.52f, 0.54f, 0.57f }, { 0.97f, 0.98f, 1.0f } };
const Tint gold { { 0.24f, 0.12f, 0.01f }, { 0.80f, 0.52f, 0.07f }, { 1.0f, 0.93f, 0.58f } };

// Y grows downwards, so the negative y places the light above, slightly to the left and in front.
const Vec3 light = Vec3 { -0.25f, -1.0f, 1.1f }.normalised();

// Lit metal at one pixel: tone from the reflection, shaped by the bevel.
Rgba metal (const Shape& s, int x, int y, float tone, const Tint& tint, float brushedNoise)
{
    const auto cover = s.at (s.cover, x, y);
    // This exit must come before the tone is used: above the letters v is negative, and
    // chromeTone's fractional power then yields NaN.
    if (cover <= 0.0f)
        return {};

    const auto n = s.normal (x, y, 9.0f);
    // Dividing by light.z makes lambert 1 on a flat face, where the normal is (0, 0, 1). The
    // factor 0.35 + 0.65 then leaves the tone unchanged, and only bevels get lighter or darker.
    const auto lambert = juce::jmax (0.0f, n.dot (light)) / light.z;
    const auto rim = std::pow (clamp01 (-n.y), 1.5f);
    auto t = clamp01 (tone * (0.35f + 0.65f * lambert) + 0.55f * rim + brushedNoise);

    // Darker, crisp edge where the bevel turns away from the light.
    const auto edge = 1.0f - 0.5f * (1.0f - smoothstep (0.25f, 0.8f, s.at (s.soft, x, y))) * clamp01 (0.6f + n.y);
    auto c = tint.at (t) * edge;

    const auto h = (light + Vec3 { 0.0f, 0.0f, 1.0f }).normalised();
    // The factor 1 - n.z is zero on flat faces, so the highlight is confined to the bevel.
    const auto specular = std::pow (juce::jmax (0.0f, n.dot (h)), 60.0f) * (1.0f - n.z) * 6.0f;
    c = c + Vec3 { specular, specular, specular };
    // Colour is clamped before it is multiplied by cover, so it cannot exceed alpha.
    return { clamp01 (c.x) * cover, clamp01 (c.y) * cover, clamp01 (c.z) * cover, cover };
}

Rgba shadowAt (const Shape& s, int x, int y, int dx, int dy, float strength)
{
    // Looking up the map at x - dx, y - dy moves the shadow by +dx, +dy. Black needs no
    // premultiplying, so strength affects alpha alone.
    return { 0.0f, 0.0f, 0.0f, strength * s.at (s.shadow, x - dx, y - dy) };
}

float brushed (int x, int y, int seed)
{
    // The large step per row lands each row in a distant part of the noise, so rows look
    // unrelated, while x / 40 stretches the pattern into horizontal streaks. The grain uses seed +
    // 1, which is why callers space their seeds by two. The sum stays within about 0.045 of zero.
    return 0.035f * noise1 ((float) x / 40.0f + 71.3f * (float) y, seed) + 0.02f * (hash (x, y, seed + 1) - 0.5f);
}

// The logos are drawn at twice their size and halved, which smooths their edges; drawn
// for twice the size, the same picture is kept whole.
juce::Image toImage (int w, int h, int scale, const std::function<Rgba (int, int)>& pixel)
{
    juce::Image big (juce::Image::ARGB, w, h, true);
    // With one sample per pixel, shade passes pixel centres such as 3.5, and the cast turns them
    // back into index 3.
    shade (big, 0, w, h, 1, [&] (float x, float y) { return pixel ((int) x, (int) y); });
    return scale >= 2 ? big : downsample2 (big);
}

std::vector<juce::Path> word (const juce::String& letters, float x, float top, const GlyphStyle& style, float gap)
{
    std::vector<juce::Path> paths;
    for (auto c : letters)
    {
        for (auto& p : glyphStrokes ((char) c, x, top, style))
            paths.push_back (p);
        // x is a by-value pen position. The advance must match the sum in wordWidth, or centred
        // words drift.
        x += glyphWidth ((char) c, style) + gap;
    }
    return paths;
}

float wordWidth (const juce::String& letters, const GlyphStyle& style, float gap)
{
    float w = 0.0f;
    for (auto c : letters)
        w += glyphWidth ((char) c, style) + gap;
    // Removes the gap added after the last letter, so letters must not be empty.
    return w - gap;
}
} // namespace

juce::Image drawWordmark (int scale)
{
    // Drawn at twice the size, then halved.
    constexpr int w = 1400, h = 216;
    const GlyphStyle style { 150.0f, 176.0f, 30.0f };
    const auto gap = 40.0f, midGap = 40.0f;
    const auto top = (float) h * 0.5f - style.height * 0.5f - 4.0f;

    const auto firstW = wordWidth ("HAL", style, gap), lastW = wordWidth ("VEX", style, gap);
    // The halves measure 597.44 and 618.56; with the 40 between them that is 1256, so x0 = (1400 -
    // 1256) / 2 = 72.
    const auto x0 = ((float) w - (firstW + midGap + lastW)) * 0.5f;

    // Two separate shapes let each half have its own tint.
    const auto first = makeShape (w, h, word ("HAL", x0, top, style, gap), 4, 6);
    const auto last = makeShape (w, h, word ("VEX", x0 + firstW + midGap, top, style, gap), 4, 6);

    return toImage (w, h, scale, [&] (int x, int y) {
        const auto v = ((float) y - top) / style.height;
        // Both shadows go down before any metal, so neither half darkens the other's letters.
        Rgba px = over (shadowAt (last, x, y, 0, 6, 0.75f), shadowAt (first, x, y, 0, 6, 0.75f));
        px = over (metal (first, x, y, chromeTone (v), chrome, brushed (x, y, 5)), px);
        px = over (metal (last, x, y, chromeTone (v), gold, brushed (x, y, 7) * 0.7f), px);
        return px;
    });
}

juce::Image drawEmblem (int scale)
{
    constexpr int w = 640, h = 502;
    const auto cx = (float) w * 0.5f, cy = (float) h * 0.5f;
    constexpr float outerR = 238.0f, innerR = 170.0f;

    juce::Path ring;
    ring.addEllipse (cx - outerR, cy - outerR, 2.0f * outerR, 2.0f * outerR);
    ring.addEllipse (cx - innerR, cy - innerR, 2.0f * innerR, 2.0f * innerR);
    // Even-odd filling makes the inner ellipse a hole; non-zero winding would fill the whole disc.
    ring.setUsingNonZeroWinding (false);

    const GlyphStyle style { 236.0f, 236.0f, 60.0f };
    const auto gap = 26.0f;
    const auto letters = juce::String ("HX");
    const auto glyphTop = cy - style.height * 0.5f;
    // The letters span 516.88 pixels against the ring's 476, so they overhang it by about 20 on
    // each side.
    const auto gx = cx - wordWidth (letters, style, gap) * 0.5f;

    const auto ringShape = makeShape (w, h, { ring }, 5, 6);
    const auto glyphs = makeShape (w, h, word (letters, gx, glyphTop, style, gap), 5, 9);

    return toImage (w, h, scale, [&] (int x, int y) {
        const auto dx = (float) x + 0.5f - cx, dy = (float) y + 0.5f - cy;
        const auto r = std::sqrt (dx * dx + dy * dy);
        // Swapping the usual arguments puts angle 0 at the top, growing clockwise, so c is 1 at
        // the top and -1 at the bottom.
        const auto theta = std::atan2 (dx, -dy);

        // Circular brushing: the highlights fan out along the radius towards the light
        // (top, and fainter at the bottom), fine rings run round the band.
        const auto c = std::cos (theta);
        const auto fan = std::pow (std::abs (c), 4.0f) * (c > 0.0f ? 1.0f : 0.55f);
        // Before noise the tone is 0.85 at the top, about 0.60 at the bottom and 0.40 at the
        // sides. Noise taken from r alone is constant along a circle, which draws the fine rings.
        const auto ringTone = 0.30f + 0.55f * fan + 0.10f * std::pow (std::abs (std::sin (theta)), 8.0f)
                              + 0.05f * noise1 (r * 1.6f, 21) + 0.03f * noise1 (r * 7.0f, 22)
                              + 0.02f * (hash (x, y, 23) - 0.5f);

        const auto v = ((float) y - glyphTop) / style.height;

        Rgba px = shadowAt (ringShape, x, y, 0, 6, 0.6f);
        px = over (metal (ringShape, x, y, ringTone, chrome, 0.0f), px);
        // Painted after the ring's metal, so the letters cast their shadow onto the band.
        px = over (shadowAt (glyphs, x, y, 5, 10, 0.8f), px);
        px = over (metal (glyphs, x, y, chromeTone (v), gold, brushed (x, y, 9) * 0.7f), px);
        return px;
    });
}

} // namespace emberline::art
