#include "ArtCommon.h"
#include "Artwork.h"

namespace emberline::art
{

namespace
{
constexpr int side = 150, frames = 128;
constexpr float centre = 75.0f;

constexpr float skirtR = 66.0f; // tips of the flutes
constexpr float fluteDepth = 2.2f;
constexpr int flutes = 30;
constexpr float skirtTopR = 50.0f;
constexpr float capR = 45.5f;
constexpr float ringR = 41.0f;
constexpr float pointerInner = 27.0f, pointerOuter = 38.0f, pointerHalfWidth = 1.7f;

constexpr float pi = juce::MathConstants<float>::pi;

// Light from above and slightly in front; the viewer looks straight on.
const Vec3 lightDir = Vec3 { 0.0f, -1.0f, 1.25f }.normalised();
const Vec3 halfVec = (lightDir + Vec3 { 0.0f, 0.0f, 1.0f }).normalised();

// Black satin finish: a little diffuse, a soft highlight and the studio light
// reflected by every surface that faces up.
float satin (Vec3 n, float gloss, float sheen)
{
    const auto diffuse = juce::jmax (0.0f, n.dot (lightDir));
    const auto specular = std::pow (juce::jmax (0.0f, n.dot (halfVec)), gloss);
    const auto reflY = 2.0f * n.z * n.y; // y of the reflected view ray
    const auto sky = smoothstep (-0.15f, -0.85f, reflY);
    return 0.018f + 0.045f * diffuse + 0.42f * specular + sheen * sky;
}

// Position in a flute: 0 at a ridge, 0.5 in the groove's middle.
float flutePhase (float localAngle)
{
    auto u = localAngle / (2.0f * pi) * (float) flutes;
    return u - std::floor (u);
}

constexpr float land = 0.22f; // share of each flute that stays flat

// -1..1 across the groove, 0 outside it.
float grooveCoord (float u)
{
    const auto g = (u - land * 0.5f) / (1.0f - land);
    return (g <= 0.0f || g >= 1.0f) ? 0.0f : g * 2.0f - 1.0f;
}

bool inGroove (float u)
{
    const auto g = (u - land * 0.5f) / (1.0f - land);
    return g > 0.0f && g < 1.0f;
}

Rgba shadeKnob (float px, float py, float rotation)
{
    const auto dx = px - centre, dy = py - centre;
    const auto r = std::sqrt (dx * dx + dy * dy);
    const auto cr = std::cos (rotation), sr = std::sin (rotation);

    // Knob-local coordinates: the pointer lies along local "up" (-y).
    const auto lx = dx * cr + dy * sr;
    const auto ly = -dx * sr + dy * cr;
    const auto localAngle = std::atan2 (lx, -ly) + pi;

    const auto radial = r > 0.0f ? Vec3 { dx / r, dy / r, 0.0f } : Vec3 {};
    const auto tangent = Vec3 { -radial.y, radial.x, 0.0f };

    // Soft contact shadow below the knob, fixed to the light.
    const auto sdx = dx, sdy = dy - 3.0f;
    const auto sd = std::sqrt (sdx * sdx + sdy * sdy);
    const Rgba shadow { 0.0f, 0.0f, 0.0f, 0.55f * (1.0f - smoothstep (skirtR - 6.0f, skirtR + 6.0f, sd)) };

    const auto u = flutePhase (localAngle);
    const auto gc = grooveCoord (u);
    const auto edge = skirtR - (inGroove (u) ? fluteDepth * std::sqrt (juce::jmax (0.0f, 1.0f - gc * gc)) : 0.0f);

    if (r > edge)
        return shadow;

    float v = 0.0f;

    if (r >= skirtTopR)
    {
        // Skirt: a rounded shoulder, cut by concave flutes running down its side.
        const auto t = (r - skirtTopR) / (skirtR - skirtTopR);
        const auto slope = 0.35f + 1.9f * t * t;
        const auto across = inGroove (u) ? 0.95f * gc : 0.0f;
        const auto n = (radial * slope + tangent * across + Vec3 { 0.0f, 0.0f, 1.0f }).normalised();
        v = satin (n, 26.0f, 0.20f);

        // Crisp ridge lines catch the light between the flutes.
        const auto ridge = 1.0f - smoothstep (0.0f, 0.05f, juce::jmin (u, 1.0f - u));
        v += ridge * 0.10f * juce::jmax (0.0f, -radial.y * 0.8f + 0.3f);

        // Darkening where the skirt meets the cap's step and at the rim.
        v *= 0.55f + 0.45f * smoothstep (skirtTopR, skirtTopR + 3.0f, r);
        v *= 1.0f - 0.45f * smoothstep (edge - 2.5f, edge, r);
    }
    else if (r >= capR)
    {
        // Chamfer between skirt and cap: a thin bevel that draws a bright rim at the top.
        const auto t = (r - capR) / (skirtTopR - capR);
        const auto n = (radial * (0.9f + 0.6f * t) + Vec3 { 0.0f, 0.0f, 1.0f }).normalised();
        v = satin (n, 14.0f, 0.30f) * 1.25f;
    }
    else
    {
        // Domed cap with a fine spun finish.
        constexpr float domeR = 150.0f;
        const auto n =
            Vec3 { dx / domeR, dy / domeR, std::sqrt (juce::jmax (0.0f, 1.0f - r * r / (domeR * domeR))) }.normalised();
        v = satin (n, 60.0f, 0.05f);

        // Spun metal: the highlight fans out along the radius that points at the light.
        const auto th = r > 0.0f ? std::abs (tangent.dot (halfVec))
                                       / std::sqrt (juce::jmax (1.0e-6f, 1.0f - halfVec.z * halfVec.z))
                                 : 1.0f;
        const auto fan = std::pow (juce::jmax (0.0f, 1.0f - th), 6.0f);
        const auto upper = dy < 0.0f ? 1.0f : 0.45f;
        v += fan * upper * 0.075f * smoothstep (0.0f, 10.0f, r);
        v += 0.010f * noise1 (r * 2.3f, 31);

        // Thin ring near the edge of the cap.
        const auto ringDist = std::abs (r - ringR);
        const auto ring = 1.0f - smoothstep (0.45f, 0.95f, ringDist);
        const auto ringLight = 0.16f + 0.22f * juce::jmax (0.0f, -radial.y);
        v = mix (v, ringLight, ring * 0.85f);

        // Slight darkening towards the cap's edge, where the dome turns away.
        v *= 1.0f - 0.30f * smoothstep (capR - 5.0f, capR, r);

        // Short light pointer near the edge, turning with the knob.
        const auto along = -ly;
        const auto clampedAlong = juce::jlimit (pointerInner, pointerOuter, along);
        const auto pdx = lx, pdy = along - clampedAlong;
        const auto pd = std::sqrt (pdx * pdx + pdy * pdy);
        const auto pointer = 1.0f - smoothstep (pointerHalfWidth - 0.5f, pointerHalfWidth + 0.5f, pd);

        if (pointer > 0.0f)
        {
            const auto paint = 0.80f + 0.12f * juce::jmax (0.0f, -n.y * 3.0f);
            v = mix (v, paint, pointer);
        }
    }

    const auto g = clamp01 (v);
    const Rgba body { g * 0.985f, g * 0.99f, g * 1.0f, 1.0f };
    return over (body, shadow);
}
} // namespace

juce::Image drawKnobStrip (int scale)
{
    const auto s = juce::jmax (1, scale), pixels = side * s;
    const auto k = (float) s;
    juce::Image strip (juce::Image::ARGB, pixels, pixels * frames, true);

    for (int i = 0; i < frames; ++i)
    {
        const auto degrees = -150.0f + 300.0f * (float) i / (float) (frames - 1);
        const auto rotation = juce::degreesToRadians (degrees);

        // The same samples per unit of art at every scale.
        shade (strip, i * pixels, pixels, pixels, 4 / s,
               [rotation, k] (float x, float y) { return shadeKnob (x / k, y / k, rotation); });
    }

    return strip;
}

} // namespace emberline::art
