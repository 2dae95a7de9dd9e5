/*
 * Paints the window's fixed backdrop once into an image and copies that on later repaints.
 * SaturatorEditor::paint() works out the size in device pixels and asks the shared image store for
 * a backdrop of that size; EditorBackground::paint() fills it if the store has none yet. The parts
 * are layered from the metal up, so their order matters. They are laid out in the window's own
 * units, and a transform on the cache's graphics takes them to device pixels.
 */
#include "editor/EditorBackground.h"

#include "dsp/models/Models.h"
#include "editor/HVXPalette.h"
#include "editor/PluginEditor.h"

namespace EditorBackground
{
namespace
{
void paintMetal (juce::Graphics& g, juce::Rectangle<int> window, const juce::Image& panelImage)
{
    using namespace HVX;

    const auto w = (float) window.getWidth(), h = (float) window.getHeight();

    g.setGradientFill (juce::ColourGradient::vertical (Col::bg, 0.0f, Col::panel, h));
    g.fillRect (window);

    // Without the panel image the plain gradient stands alone: vignette and bevel are skipped too.
    if (! panelImage.isValid())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (panelImage, juce::Rectangle<float> (0.0f, 0.0f, w, h), juce::RectanglePlacement::stretchToFit);

    // A radial gradient from the window's centre to a point a quarter of the height above its top,
    // so the radius is 0.75 h. The middle of the top edge lies two thirds of the way out, at about
    // 0.37 alpha; anything beyond the radius gets the full 0.55.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, w * 0.5f, h * 0.5f,
                                             juce::Colours::black.withAlpha (0.55f), w * 0.5f, -h * 0.25f, true));
    g.fillRect (window);

    g.setColour (Col::metalLight.withAlpha (0.18f));
    g.drawRoundedRectangle (1.5f, 1.5f, w - 3.0f, h - 3.0f, 6.0f, 1.5f);

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawRoundedRectangle (4.5f, 4.5f, w - 9.0f, h - 9.0f, 4.0f, 1.5f);
}

void paintHeader (juce::Graphics& g, juce::Rectangle<int> header, const juce::Image& brandLogo)
{
    using namespace HVX;

    if (brandLogo.isValid())
    {
        // Images are drawn with the current fill's opacity, and the bevel's last stroke leaves
        // that at 0.8.
        g.setOpacity (1.0f);
        g.drawImage (brandLogo, wordmarkArea (header, brandLogo), juce::RectanglePlacement::centred);
    }

    const auto x = header.getX(), y = header.getY(), w = header.getWidth(), h = header.getHeight();

    g.setColour (Col::metalLight);
    g.setFont (makeFont (22.0f, true, 0.3f));
    // Both titles end 24 px short of the header's right edge. Their boxes end 22 and 8 px above
    // its bottom, so this one stands 14 px higher than the line below it.
    g.drawText ("EMBERLINE", juce::Rectangle<int> (x, y, w - 24, h - 22), juce::Justification::bottomRight, true);

    g.setColour (Col::gold);
    g.setFont (makeFont (10.0f, true, 0.35f));
    g.drawText (juce::String (kNumModelTypes) + " SATURATION MODELS  |  OVERSAMPLED",
                juce::Rectangle<int> (x, y, w - 24, h - 8), juce::Justification::bottomRight, false);
}

// A gold line that fades out at both ends, with the given colour at its middle.
void fillFadingLine (juce::Graphics& g, juce::Rectangle<float> line, juce::Colour middle)
{
    // Both end points share y = 0, so the fade runs along x only, wherever the line lies and
    // however thick it is.
    const auto clear = HVX::Col::gold.withAlpha (0.0f);
    juce::ColourGradient gradient (clear, line.getX(), 0.0f, clear, line.getRight(), 0.0f, false);
    gradient.addColour (0.5, middle);
    g.setGradientFill (gradient);
    g.fillRect (line);
}

void paintSeparator (juce::Graphics& g, juce::Rectangle<int> window, juce::Rectangle<int> header)
{
    const auto y = (float) header.getBottom();
    const auto width = (float) window.getWidth() - 48.0f;

    fillFadingLine (g, { 24.0f, y, width, 1.5f }, HVX::Col::goldBright);
    // A faint glow over the line just drawn, from 3 px above the header's bottom edge to 4 px
    // below it.
    fillFadingLine (g, { 24.0f, y - 3.0f, width, 7.0f }, HVX::Col::gold.withAlpha (0.25f));
}

void paintKnobPanel (juce::Graphics& g, juce::Rectangle<int> area)
{
    using namespace HVX;

    const auto panel = area.toFloat();
    const auto x = panel.getX(), y = panel.getY(), w = panel.getWidth(), h = panel.getHeight();

    g.setColour (juce::Colours::black.withAlpha (0.38f));
    g.fillRoundedRectangle (panel, 8.0f);

    g.setGradientFill (juce::ColourGradient (Col::metalLight.withAlpha (0.35f), x, y, Col::metalDark.withAlpha (0.1f),
                                             x + w, y + h, false));
    // A stroke is centred on its outline, so the half-pixel inset keeps the 1 px border inside the
    // panel.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f, 8.0f, 1.0f);

    // A dark edge with a light one under it makes the panel look sunken. Both stop 8 px short of
    // the sides, the corner radius, to stay clear of the rounded corners.
    g.setColour (juce::Colours::black.withAlpha (0.85f));
    g.fillRect (x + 8.0f, y, w - 16.0f, 2.0f);
    g.setColour (Col::metalLight.withAlpha (0.1f));
    g.fillRect (x + 8.0f, y + 2.0f, w - 16.0f, 1.0f);
}

void paintFooter (juce::Graphics& g, juce::Rectangle<int> footer)
{
    g.setColour (HVX::Col::metalDark.withAlpha (0.6f));
    g.setFont (HVX::makeFont (11.0f, true, 0.2f));
    g.drawText ("HALVEX  |  EMBERLINE  v1.3", footer.withTrimmedLeft (28), juce::Justification::centredLeft, true);
}
} // namespace

juce::Rectangle<float> wordmarkArea (juce::Rectangle<int> header, const juce::Image& brandLogo)
{
    if (! brandLogo.isValid())
        return {};

    const auto band = header.withTrimmedTop (14).withTrimmedBottom (18);
    const auto aspect = (float) brandLogo.getWidth() / (float) brandLogo.getHeight();
    auto drawWidth = aspect * (float) band.getHeight();
    auto drawHeight = (float) band.getHeight();

    // Here the width sets the size instead of the height: a 4:1 logo in a band 68 px high would be
    // 272 wide, so it becomes 220 by 55, still centred on the band.
    if (drawWidth > 220.0f)
    {
        drawWidth = 220.0f;
        drawHeight = 220.0f / aspect;
    }

    const auto centre = (float) (band.getY() + band.getHeight() / 2);
    return { (float) header.getX() + 24.0f, centre - drawHeight * 0.5f, drawWidth, drawHeight };
}

void paint (juce::Graphics& g, juce::Rectangle<int> window, const Areas& areas, const juce::Image& panelImage,
            const juce::Image& brandLogo)
{
    paintMetal (g, window, panelImage);
    // Set again because paintMetal() returns before setting it when there is no panel image, and
    // the wordmark is resampled too.
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    paintHeader (g, areas.header, brandLogo);
    paintSeparator (g, window, areas.header);
    paintKnobPanel (g, areas.knobSection);
    paintFooter (g, areas.footer);
}
} // namespace EditorBackground

void SaturatorEditor::paint (juce::Graphics& g)
{
    // The background never changes while the layout stands: drawn once per size in device
    // pixels, then copied, so a meter's repaint costs only the copy of its own rectangle.
    const auto scale = (float) g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt ((float) getWidth() * scale);
    const auto height = juce::roundToInt ((float) getHeight() * scale);

    // This also keeps the divisions by getWidth() and getHeight() below from meeting a zero.
    if (width <= 0 || height <= 0)
        return;

    if (! juce::approximatelyEqual (scale, imagesScale))
        useImagesFor (scale);

    if (backgroundCache.getWidth() != width || backgroundCache.getHeight() != height)
    {
        // Every window of this size paints the same picture: the first one of the process does.
        backgroundCache = EditorImages::background (width, height, [&] (juce::Graphics& cacheGraphics) {
            // The factors come from the rounded size, not from scale, so the picture ends exactly
            // at the image's edge: at 1.25 a width of 801 becomes 1001 pixels, a factor of 1001 /
            // 801.
            cacheGraphics.addTransform (juce::AffineTransform::scale ((float) width / (float) getWidth(),
                                                                      (float) height / (float) getHeight()));
            EditorBackground::paint (cacheGraphics, getLocalBounds(), { headerArea, knobSectionArea, footerArea },
                                     EditorImages::forScale (panelImage, panelImage2x, scale),
                                     EditorImages::forScale (brandLogo, brandLogo2x, scale));
        });
    }

    // Drawn into the logical bounds, which cover the cached number of device pixels at this scale,
    // give or take the rounding.
    g.drawImage (backgroundCache, getLocalBounds().toFloat());
}
