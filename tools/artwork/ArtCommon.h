#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace emberline::art
{

// Premultiplied colour with components in 0..1.
struct Rgba
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    Rgba operator+ (Rgba o) const noexcept { return { r + o.r, g + o.g, b + o.b, a + o.a }; }
    Rgba operator* (float k) const noexcept { return { r * k, g * k, b * k, a * k }; }
};

inline Rgba opaque (float r, float g, float b) noexcept { return { r, g, b, 1.0f }; }
inline Rgba grey (float v) noexcept { return { v, v, v, 1.0f }; }

// Porter-Duff "over" for premultiplied colours.
inline Rgba over (Rgba top, Rgba bottom) noexcept
{
    const auto k = 1.0f - top.a;
    return { top.r + bottom.r * k, top.g + bottom.g * k, top.b + bottom.b * k, top.a + bottom.a * k };
}

inline float clamp01 (float v) noexcept { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
inline float mix (float a, float b, float t) noexcept { return a + (b - a) * t; }

inline float smoothstep (float e0, float e1, float x) noexcept
{
    const auto t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vec3 operator+ (Vec3 o) const noexcept { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator- (Vec3 o) const noexcept { return { x - o.x, y - o.y, z - o.z }; }
    Vec3 operator* (float k) const noexcept { return { x * k, y * k, z * k }; }
    float dot (Vec3 o) const noexcept { return x * o.x + y * o.y + z * o.z; }

    Vec3 normalised() const noexcept
    {
        const auto len = std::sqrt (dot (*this));
        return len > 0.0f ? *this * (1.0f / len) : *this;
    }
};

// Deterministic hash noise, so every run draws the same pixels.
float hash (int x, int y, int seed) noexcept; // 0..1
float noise1 (float x, int seed) noexcept;    // smooth value noise, -1..1

// Runs shader (x, y) -> Rgba over a w x h area of the image at (0, originY),
// taking ss x ss samples per pixel.
template <typename Shader>
void shade (juce::Image& image, int originY, int w, int h, int ss, Shader&& shader)
{
    juce::Image::BitmapData bd (image, 0, originY, w, h, juce::Image::BitmapData::readWrite);
    const auto inv = 1.0f / (float) (ss * ss);

    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            Rgba sum;

            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx)
                    sum = sum
                          + shader ((float) x + ((float) sx + 0.5f) / (float) ss,
                                    (float) y + ((float) sy + 0.5f) / (float) ss);

            sum = sum * inv;
            const auto a = clamp01 (sum.a);
            auto toByte = [] (float v) { return (juce::uint8) juce::roundToInt (clamp01 (v) * 255.0f); };
            const auto a8 = toByte (a);

            // Premultiplied storage: colour never exceeds coverage.
            auto c = [&] (float v) { return juce::jmin (toByte (v), a8); };

            if (image.getFormat() == juce::Image::RGB)
                reinterpret_cast<juce::PixelRGB*> (bd.getPixelPointer (x, y))
                    ->setARGB (255, toByte (sum.r), toByte (sum.g), toByte (sum.b));
            else
                reinterpret_cast<juce::PixelARGB*> (bd.getPixelPointer (x, y))
                    ->setARGB (a8, c (sum.r), c (sum.g), c (sum.b));
        }
    }
}

// Halves an ARGB image with a 2 x 2 box filter (premultiplied, so edges stay clean).
juce::Image downsample2 (const juce::Image& src);

// Box-blurred copy of the image's alpha channel, as floats (w * h).
std::vector<float> blurredAlpha (const juce::Image& src, int radius, int passes);

bool writePng (const juce::Image& image, const juce::File& file);

} // namespace emberline::art
