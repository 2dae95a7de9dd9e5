/*
 * Paints a vertical strip of 128 VU meter pictures that differ only in the angle of the needle.
 * drawVuStrip draws the bezel and dial once into a background image, then for each frame copies
 * that image and lays the needle and the glass over it. The helpers share one 220-unit square
 * space, and later layers cover earlier ones, so their order matters. Dial marks and needle take
 * their angles from the same linear step per frame.
 */
#include "ArtCommon.h"
#include "Artwork.h"

#include "editor/VuMeterScale.h"

#include <algorithm>

namespace emberline::art
{

namespace
{
constexpr int side = 220, frames = 128;
constexpr float cx = 110.0f, cy = 110.0f;
constexpr float bezelR = 106.0f, dialR = 89.0f;
// The needle turns about a point 84 units below the instrument's centre, still inside the dial,
// whose lower edge is at y = 110 + 89 = 199.
constexpr float pivotX = 110.0f, pivotY = 194.0f;
constexpr float scaleR = 122.0f;

// The needle sweeps 54.6 degrees in 127 equal steps.
constexpr float firstAngle = -27.3f, stepAngle = 0.43f;

// The marks come from the meter's own scale, so the frame the meter picks for a level
// points at that level's mark.
float angleForPosition (float framePosition) { return firstAngle + stepAngle * framePosition; }
float angleForVu (float vu) { return angleForPosition (VuMeterScale::framePositionForVu (vu)); }

// Percent becomes a level first and then a frame position, so the lower scale follows the same
// needle as the VU scale.
float angleForPercent (float percent)
{
    return angleForPosition (VuMeterScale::framePositionForLevel (VuMeterScale::levelForPercent (percent)));
}

// Zero degrees points straight up from the pivot and positive angles lean right; the cosine is
// subtracted because y grows downwards. Radius 122 at 0 degrees gives (110, 72).
juce::Point<float> polar (float radius, float degrees)
{
    const auto a = juce::degreesToRadians (degrees);
    return { pivotX + radius * std::sin (a), pivotY - radius * std::cos (a) };
}

// JUCE also measures arc angles clockwise from the top, so marks placed by polar() at the same
// radius and angle land on this arc.
juce::Path arcPath (float radius, float fromDeg, float toDeg)
{
    juce::Path p;
    p.addCentredArc (pivotX, pivotY, radius, radius, 0.0f, juce::degreesToRadians (fromDeg),
                     juce::degreesToRadians (toDeg), true);
    return p;
}

juce::Font font (float height, bool bold) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

void drawRotatedText (juce::Graphics& g, const juce::String& text, juce::Point<float> at, float degrees,
                      const juce::Font& f)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (f, text, 0.0f, 0.0f);
    juce::Path p;
    ga.createPath (p);
    // Centres on the bounds of the glyph outlines rather than on the baseline. The shift to the
    // origin has to come before the rotation, or the text would swing around the origin instead of
    // turning in place.
    const auto b = p.getBounds();
    p.applyTransform (juce::AffineTransform::translation (-b.getCentreX(), -b.getCentreY())
                          .rotated (juce::degreesToRadians (degrees))
                          .translated (at));
    g.fillPath (p);
}

const juce::Colour ink { 0xff1a1714 };
const juce::Colour red { 0xffc0261d };

// Stacks discs of radius 106, 102.5, 99 and 91, so what stays visible of each is the ring the next
// one does not cover. drawDial() must follow, since it fills the window inside the last one.
void drawBezel (juce::Graphics& g)
{
    // Soft shadow of the whole instrument on the panel.
    {
        juce::ColourGradient shadow (juce::Colours::black.withAlpha (0.7f), cx, cy + 2.0f,
                                     juce::Colours::transparentBlack, cx, cy + 2.0f + 110.0f, true);
        // Gradient stops are fractions of the 110-unit radius: 106 / 110 = 0.96 keeps the shadow
        // dark up to the rim's radius and leaves the last 4 units for the fade.
        shadow.addColour (bezelR / 110.0f, juce::Colours::black.withAlpha (0.6f));
        g.setGradientFill (shadow);
        g.fillEllipse (cx - 110.0f, cy + 2.0f - 110.0f, 220.0f, 220.0f);
    }

    auto circle = [] (float r) { return juce::Rectangle<float> (cx - r, cy - r, 2.0f * r, 2.0f * r); };

    // Outer rim: glossy black, lit from above.
    juce::ColourGradient rim (juce::Colour (0xff5a5a60), cx, cy - bezelR, juce::Colour (0xff040405), cx, cy + bezelR,
                              false);
    rim.addColour (0.22, juce::Colour (0xff26262a));
    rim.addColour (0.6, juce::Colour (0xff0c0c0e));
    g.setGradientFill (rim);
    g.fillEllipse (circle (bezelR));

    // Rounded face of the bezel: the lower part catches the light, so it reads as a torus.
    juce::ColourGradient face (juce::Colour (0xff060607), cx, cy - 102.0f, juce::Colour (0xff2c2c31), cx, cy + 102.0f,
                               false);
    face.addColour (0.5, juce::Colour (0xff121214));
    g.setGradientFill (face);
    g.fillEllipse (circle (102.5f));

    juce::ColourGradient flat (juce::Colour (0xff1b1b1e), cx, cy - 99.0f, juce::Colour (0xff0a0a0b), cx, cy + 99.0f,
                               false);
    g.setGradientFill (flat);
    g.fillEllipse (circle (99.0f));

    // Specular line along the top of the rim.
    {
        juce::Path hl;
        hl.addCentredArc (cx, cy, 104.3f, 104.3f, 0.0f, juce::degreesToRadians (-62.0f), juce::degreesToRadians (62.0f),
                          true);
        // The gradient runs sideways and is clear at both ends. The arc reaches 104.3 * sin 62 =
        // 92 units from the middle, just short of the clear ends at 95, so the line fades out
        // instead of stopping abruptly.
        juce::ColourGradient sg (juce::Colours::white.withAlpha (0.0f), cx - 95.0f, 0.0f,
                                 juce::Colours::white.withAlpha (0.0f), cx + 95.0f, 0.0f, false);
        sg.addColour (0.5, juce::Colours::white.withAlpha (0.55f));
        g.setGradientFill (sg);
        g.strokePath (hl, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        juce::Path low;
        low.addCentredArc (cx, cy, 100.5f, 100.5f, 0.0f, juce::degreesToRadians (130.0f),
                           juce::degreesToRadians (230.0f), true);
        juce::ColourGradient lg (juce::Colours::white.withAlpha (0.0f), cx - 70.0f, 0.0f,
                                 juce::Colours::white.withAlpha (0.0f), cx + 70.0f, 0.0f, false);
        lg.addColour (0.5, juce::Colours::white.withAlpha (0.16f));
        g.setGradientFill (lg);
        g.strokePath (low, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Inner lip, then the dial window.
    g.setColour (juce::Colour (0xff020202));
    g.fillEllipse (circle (dialR + 2.0f));
}

void drawDial (juce::Graphics& g)
{
    const auto dial = juce::Rectangle<float> (cx - dialR, cy - dialR, 2.0f * dialR, 2.0f * dialR);
    juce::Path dialPath;
    dialPath.addEllipse (dial);

    juce::Graphics::ScopedSaveState save (g);
    // The clip trims the square fills below to the round window; the saved state lifts it again on
    // return.
    g.reduceClipRegion (dialPath);

    // Cream paper, warmest where the lamp behind it sits.
    juce::ColourGradient paper (juce::Colour (0xffeadbab), cx, cy - dialR, juce::Colour (0xffe6d3a0), cx, cy + dialR,
                                false);
    paper.addColour (0.6, juce::Colour (0xfff8eecd));
    g.setGradientFill (paper);
    g.fillRect (dial);

    // Upper scale: black arc up to 0 VU, then a red band to the end.
    const auto a20 = angleForVu (-20.0f), a0 = angleForVu (0.0f), aEnd = angleForVu (3.0f) + 2.5f;
    g.setColour (ink);
    g.strokePath (arcPath (scaleR, a20 - 1.0f, a0), juce::PathStrokeType (1.1f));
    g.setColour (red);
    g.strokePath (arcPath (scaleR, a0, aEnd), juce::PathStrokeType (1.1f));
    // Centred at radius 124.6 and 4.2 wide, the band starts at 122.5 and so meets the thin line at
    // 122 without a gap.
    g.strokePath (arcPath (scaleR + 2.6f, a0, aEnd), juce::PathStrokeType (4.2f));

    // Numbered VU marks; a small mark at every whole VU in between.
    for (const auto vu : VuMeterScale::upperMarksVu)
    {
        const auto a = angleForVu (vu);
        g.setColour (vu > 0.0f ? red : ink);
        g.drawLine (juce::Line<float> (polar (scaleR - 0.5f, a), polar (scaleR + 8.0f, a)), vu == 0.0f ? 1.8f : 1.3f);
        // Signs are dropped, so -20 reads 20. The number turns by only 0.6 of its mark's angle: at
        // -20 degrees it tilts by -12.
        drawRotatedText (g, juce::String (juce::roundToInt (std::abs (vu))), polar (scaleR + 14.5f, a), a * 0.6f,
                         font (vu == 0.0f ? 10.5f : 9.0f, true));
    }

    for (int vu = -19; vu < 3; ++vu)
    {
        // Exact comparison works because small whole numbers have exact float values. Without the
        // skip, a short mark would be drawn over a numbered one.
        if (std::find (std::begin (VuMeterScale::upperMarksVu), std::end (VuMeterScale::upperMarksVu), (float) vu)
            != std::end (VuMeterScale::upperMarksVu))
            continue;

        const auto a = angleForVu ((float) vu);
        g.setColour (vu > 0 ? red : ink);
        g.drawLine (juce::Line<float> (polar (scaleR - 0.5f, a), polar (scaleR + 4.5f, a)), 0.9f);
    }

    g.setColour (red);
    drawRotatedText (g, "+", polar (scaleR + 9.0f, aEnd + 4.0f), 0.0f, font (13.0f, true));

    // Lower scale in percent of the 0 VU level; 10 % and below rest with the needle at 0.
    const auto lowR = scaleR - 5.0f;
    g.setColour (ink.withAlpha (0.85f));
    g.strokePath (arcPath (lowR, angleForPercent (0.0f), angleForPercent (100.0f)), juce::PathStrokeType (0.8f));

    for (const auto p : VuMeterScale::lowerMarksPercent)
    {
        const auto a = angleForPercent (p);
        // These marks run inwards, towards the pivot, so the two scales stand back to back and
        // their numbers stay apart.
        g.drawLine (juce::Line<float> (polar (lowR, a), polar (lowR - 5.5f, a)), 1.0f);

        // 80 sits too close to 100 to carry its number.
        if (p != 80.0f)
            drawRotatedText (g, juce::String (juce::roundToInt (p)), polar (lowR - 11.5f, a), a * 0.6f,
                             font (7.5f, false));
    }

    for (const auto p : { 30.0f, 50.0f, 70.0f, 90.0f })
    {
        const auto a = angleForPercent (p);
        g.drawLine (juce::Line<float> (polar (lowR, a), polar (lowR - 3.5f, a)), 0.8f);
    }

    drawRotatedText (g, "%", polar (lowR - 11.5f, angleForPercent (0.0f) - 4.5f), 0.0f, font (7.5f, false));

    // Caption under the scales.
    g.setColour (ink);
    g.setFont (font (15.0f, true).withExtraKerningFactor (0.08f));
    g.drawText ("VU", juce::Rectangle<float> (cx - 30.0f, 130.0f, 60.0f, 18.0f), juce::Justification::centred, false);

    // Shadow thrown by the bezel onto the top of the dial.
    juce::ColourGradient inner (juce::Colours::transparentBlack, cx, cy + 6.0f, juce::Colours::black.withAlpha (0.42f),
                                cx, cy + 6.0f - dialR - 6.0f, true);
    // Clear up to 80 % of the 95-unit radius. Because the centre sits 6 units low, the top of the
    // dial is 95 units away and gets the full 0.42, while the bottom is 83 away and gets about
    // 0.15.
    inner.addColour (0.80, juce::Colours::transparentBlack);
    g.setGradientFill (inner);
    g.fillRect (dial);
}

void drawNeedle (juce::Graphics& g, float degrees)
{
    // Builds the needle upright with its base at the origin, so the rotation turns it about the
    // pivot. The offset is added after the rotation, so the shadow falls in the same direction at
    // every angle.
    auto needle = [degrees] (juce::Point<float> offset) {
        juce::Path p;
        const auto len = scaleR + 9.0f;
        p.startNewSubPath (-0.95f, 0.0f);
        p.lineTo (0.95f, 0.0f);
        p.lineTo (0.42f, -len);
        p.lineTo (-0.42f, -len);
        p.closeSubPath();
        p.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians (degrees))
                              .translated (pivotX + offset.x, pivotY + offset.y));
        return p;
    };

    // The needle floats above the paper: its shadow falls down and to the right.
    juce::Path dialPath;
    dialPath.addEllipse (cx - dialR, cy - dialR, 2.0f * dialR, 2.0f * dialR);
    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (dialPath);
        // Two faint copies at slightly different offsets soften the edge; where they overlap, the
        // darkness builds up to 1 - 0.90 * 0.88, about 0.21.
        g.setColour (juce::Colours::black.withAlpha (0.10f));
        g.fillPath (needle ({ 3.6f, 4.2f }));
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        g.fillPath (needle ({ 2.8f, 3.4f }));

        g.setColour (juce::Colour (0xff0d0c0b));
        g.fillPath (needle ({}));
    }

    // Black dome over the pivot.
    const auto domeR = 19.0f;
    {
        juce::Graphics::ScopedSaveState save (g);
        // The dome reaches down to y = 194 + 19 = 213, past the window's edge at 199, so this clip
        // cuts it off there. Painting it after the needle hides the needle's blunt base.
        g.reduceClipRegion (dialPath);
        juce::ColourGradient ds (juce::Colours::black.withAlpha (0.45f), pivotX, pivotY + 2.0f,
                                 juce::Colours::transparentBlack, pivotX, pivotY + 2.0f + domeR + 5.0f, true);
        g.setGradientFill (ds);
        g.fillEllipse (pivotX - domeR - 5.0f, pivotY + 2.0f - domeR - 5.0f, 2.0f * (domeR + 5.0f),
                       2.0f * (domeR + 5.0f));

        juce::ColourGradient dome (juce::Colour (0xff55555a), pivotX, pivotY - domeR * 0.55f, juce::Colour (0xff030303),
                                   pivotX, pivotY - domeR * 0.55f + domeR * 1.5f, true);
        dome.addColour (0.45, juce::Colour (0xff18181a));
        g.setGradientFill (dome);
        g.fillEllipse (pivotX - domeR, pivotY - domeR, 2.0f * domeR, 2.0f * domeR);

        juce::ColourGradient specular (juce::Colours::white.withAlpha (0.45f), pivotX, pivotY - domeR * 0.62f,
                                       juce::Colours::white.withAlpha (0.0f), pivotX, pivotY - domeR * 0.62f + 6.0f,
                                       true);
        g.setGradientFill (specular);
        g.fillEllipse (pivotX - 8.0f, pivotY - domeR * 0.62f - 3.5f, 16.0f, 7.0f);
    }
}

// Goes on after the needle, so the reflection lies over it as well as over the dial.
void drawGlass (juce::Graphics& g)
{
    juce::Path dialPath;
    dialPath.addEllipse (cx - dialR, cy - dialR, 2.0f * dialR, 2.0f * dialR);
    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (dialPath);

    // A broad sheen over the upper half of the window.
    juce::Path sheen;
    sheen.addEllipse (cx - 120.0f, cy - dialR - 70.0f, 240.0f, 150.0f);
    juce::ColourGradient sg (juce::Colours::white.withAlpha (0.16f), cx, cy - dialR,
                             juce::Colours::white.withAlpha (0.0f), cx, cy + 5.0f, false);
    g.setGradientFill (sg);
    g.fillPath (sheen);
}
} // namespace

// A scale below 1 counts as 1. At scale 2 the strip is 440 pixels wide and 440 * 128 = 56320 tall,
// with frame i starting at row i * 440.
juce::Image drawVuStrip (int scale)
{
    const auto s = juce::jmax (1, scale), pixels = side * s;

    // The art is drawn in its own 220-unit coordinates, scaled onto the pixels.
    auto toPixels = [s] (juce::Graphics& g) {
        if (s != 1)
            g.addTransform (juce::AffineTransform::scale ((float) s));
    };

    // Starts out transparent, so the corners around the round bezel stay see-through in the
    // frames.
    juce::Image background (juce::Image::ARGB, pixels, pixels, true);
    {
        juce::Graphics g (background);
        toPixels (g);
        drawBezel (g);
        drawDial (g);
    }

    juce::Image strip (juce::Image::ARGB, pixels, pixels * frames, true);
    juce::Graphics g (strip);

    for (int i = 0; i < frames; ++i)
    {
        // Restoring the state after each frame keeps origins, clips and scales from piling up.
        juce::Graphics::ScopedSaveState save (g);
        // Set before the scaling, so the offset counts in pixels. The clip that follows keeps a
        // frame's drawing out of its neighbours.
        g.setOrigin (0, i * pixels);
        g.reduceClipRegion (0, 0, pixels, pixels);
        // The background already has its full pixel size, so it is copied before toPixels();
        // afterwards it would be enlarged a second time.
        g.drawImageAt (background, 0, 0);
        toPixels (g);
        drawNeedle (g, firstAngle + stepAngle * (float) i);
        drawGlass (g);
    }

    return strip;
}

} // namespace emberline::art
