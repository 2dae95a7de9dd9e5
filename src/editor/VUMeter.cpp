#include "editor/VUMeter.h"

#include "editor/VuMeterScale.h"

VUMeter::VUMeter() { setInterceptsMouseClicks (false, false); }

VUMeter::~VUMeter() = default;

void VUMeter::setImage (const juce::Image& strip)
{
    image = strip;
    repaint();
}

void VUMeter::setLabel (const juce::String& caption)
{
    label = caption;
    repaint();
}

void VUMeter::pushPeak (float peak)
{
    level = peak > level ? 0.3f * level + 0.7f * peak : 0.85f * level + 0.15f * peak;

    const auto frame = VuMeterScale::frameForLevel (level);

    if (frame != frameIndex)
    {
        frameIndex = frame;
        repaint();
    }
}

void VUMeter::paint (juce::Graphics& g)
{
    if (! image.isValid())
        return;

    const auto side = image.getWidth();
    const auto frames = juce::jmax (1, image.getHeight() / side);
    const auto sourceY = frameIndex < 0 ? 0 : juce::jmin (frameIndex, frames - 1) * side;
    const auto w = getWidth(), h = getHeight();

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, 0, 0, w, juce::jmin (w, h), 0, sourceY, side, side);

    if (label.isNotEmpty())
    {
        g.setColour (HVX::Col::metalLight);
        g.setFont (HVX::makeFont (11.0f, true, 0.2f));
        g.drawText (label, juce::Rectangle<int> (0, h - 20, w, 20), juce::Justification::centred, true);
    }
}
