#include "editor/PluginEditor.h"

#include "ParameterIds.h"
#include "editor/DisplayScale.h"
#include "Parameters.h"
#include "dsp/models/Models.h"
#include "PluginProcessor.h"

namespace
{
// The source is UTF-8; the tooltips carry Spanish accents.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

juce::StringArray choicesOf (const char* id)
{
    const auto& parameter = Parameters::find (id);
    return juce::StringArray (parameter.choices, parameter.numChoices);
}

// The leading number of a typed readout, in hundredths: "50 %", "50" and "+50" all give 0.5.
double fromPercentText (const juce::String& text) { return text.getDoubleValue() / 100.0; }

juce::String percentText (double value) { return juce::String (juce::roundToInt (100.0 * value)) + " %"; }

juce::String signedPercentText (double value)
{
    const auto n = juce::roundToInt (100.0 * value);
    return (n > 0 ? "+" : "") + juce::String (n) + " %";
}

juce::String decibelText (double value) { return juce::String (value, 1) + " dB"; }

juce::String signedDecibelText (double value) { return (value > 0.05 ? "+" : "") + juce::String (value, 1) + " dB"; }

// A knob's readout as its parameter's line in the table asks; a percentage also
// reads typed text its own way, the decibels keep the attachment's reading.
void useReadoutOf (const char* id, juce::Slider& slider)
{
    using Parameters::ValueText;

    switch (Parameters::find (id).valueText)
    {
        case ValueText::decibels: slider.textFromValueFunction = decibelText; break;
        case ValueText::signedDecibels: slider.textFromValueFunction = signedDecibelText; break;
        case ValueText::percent:
            slider.textFromValueFunction = percentText;
            slider.valueFromTextFunction = fromPercentText;
            break;
        case ValueText::signedPercent:
            slider.textFromValueFunction = signedPercentText;
            slider.valueFromTextFunction = fromPercentText;
            break;
        case ValueText::none: break;
    }

    slider.updateText();
}
} // namespace

SaturatorEditor::SaturatorEditor (SaturatorProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processorRef (owner),
      presetBar (owner.presetManager)
{
    auto& apvts = processorRef.apvts;

    // Clicks on the cards, knobs, meters and background end with the focus here, where
    // no key changes anything; the framework would hand it to the first focusable
    // child, the preset box, whose arrow keys load presets.
    setWantsKeyboardFocus (true);

    logoButton.setWantsKeyboardFocus (false);
    logoButton.setClickingTogglesState (true);
    logoButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    logoButton.setTooltip ("Bypass: click para activar/desactivar el procesamiento");

    setLookAndFeel (&lookAndFeel);

    // Decoded by the first window of the process, shared by every later one.
    using EditorImages::Id;
    panelImage = EditorImages::get (Id::panel);
    // The knobs' and meters' strips come resampled to their size in device pixels at the
    // first painting, when the layout and the scale are known (useImagesFor).
    inMeter.setLabel ("IN");
    outMeter.setLabel ("OUT");
    addAndMakeVisible (inMeter);
    addAndMakeVisible (outMeter);
    brandLogo = EditorImages::get (Id::wordmark);
    logoImage = EditorImages::get (Id::emblem);
    logoButton.setImage (logoImage);
    addAndMakeVisible (logoButton);

    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts,
                                                                                               ParameterIds::bypass,
                                                                                               logoButton);

    for (size_t j = 0; j < typeCards.size(); ++j)
    {
        const auto& face = kModels[j].face;
        typeCards[j] = std::make_unique<TypeCard> (face.cardTitle, face.cardSubtitle, face.icon);
        typeCards[j]->setTooltip (utf8 (face.cardTooltip));
    }

    typeAttachment = std::make_unique<juce::ParameterAttachment> (
        *apvts.getParameter (ParameterIds::type), [this] (float value) { typeChanged (value); }, nullptr);

    for (size_t j = 0; j < typeCards.size(); ++j)
    {
        // One complete gesture per click, so the host records the model change.
        typeCards[j]->onClick = [this, j] { typeAttachment->setValueAsCompleteGesture ((float) j); };
        addAndMakeVisible (*typeCards[j]);
    }

    typeAttachment->sendInitialUpdate();

    setupKnob (driveSlider, driveLabel, "DRIVE", utf8 ("Intensidad de saturación (0-30 dB)"));
    setupKnob (harmSlider, harmLabel, "HARM", utf8 ("Mezcla 2º/3º armónico (solo TUBE). 0 = solo impares, 1 = cálido"));
    setupKnob (toneSlider, toneLabel, "TONE", utf8 ("Inclinación espectral: +/-8 dB tilt"));
    setupKnob (outputSlider, outputLabel, "OUTPUT", "Nivel de salida (-12 a +12 dB)");
    setupKnob (mixSlider, mixLabel, "MIX", utf8 ("Mezcla seco/húmedo"));

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    driveAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::drive, driveSlider);
    harmAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::tubeHarm, harmSlider);
    toneAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::tone, toneSlider);
    outputAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::output, outputSlider);
    mixAttachment = std::make_unique<SliderAttachment> (apvts, ParameterIds::mix, mixSlider);

    // After the attachments, which install the parameters' own conversions.
    useReadoutOf (ParameterIds::drive, driveSlider);
    useReadoutOf (ParameterIds::tubeHarm, harmSlider);
    useReadoutOf (ParameterIds::tone, toneSlider);
    useReadoutOf (ParameterIds::output, outputSlider);
    useReadoutOf (ParameterIds::mix, mixSlider);

    oversamplingBox.addItemList (choicesOf (ParameterIds::oversampling), 1);
    oversamplingBox.setTooltip ("Factor de sobremuestreo (mas alto = menos aliasing, mas CPU)");
    addAndMakeVisible (oversamplingBox);
    oversamplingAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        apvts, ParameterIds::oversampling, oversamplingBox);

    oversamplingLabel.setText ("OS", juce::dontSendNotification);
    oversamplingLabel.setJustificationType (juce::Justification::centred);
    oversamplingLabel.setColour (juce::Label::textColourId, HVX::Col::metalDark);
    addAndMakeVisible (oversamplingLabel);

    addAndMakeVisible (presetBar);

    setSize (1000, 560);

    // The background covers the whole window, so nothing behind it needs painting.
    setOpaque (true);
    displayScale = DisplayScale::ofCurrentDisplay();
    applyPixelScale();

    startTimerHz (30);
}

SaturatorEditor::~SaturatorEditor()
{
    setAlpha (0.0f);

    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        stopTimer();

    bypassAttachment.reset();

    // The large images go before the look-and-feel is detached.
    lookAndFeel.setKnobStrip ({});
    panelImage = {};
    knobStrip = {};
    inMeter.setStrip ({});
    outMeter.setStrip ({});
    panelImage2x = {};
    brandLogo2x = {};
    backgroundCache = {};

    setLookAndFeel (nullptr);
}

void SaturatorEditor::setScaleFactor (float newScale)
{
    hostScale = newScale;
    applyPixelScale();
}

void SaturatorEditor::applyPixelScale()
{
    const auto hostGivesOne = hostScale > 0.0f && ! juce::approximatelyEqual (hostScale, 1.0f);
    pixelScale = hostGivesOne ? hostScale : displayScale;

    // The framework's editor scales itself, its bounds and its children by a transform;
    // the next painting picks the images for the new scale.
    juce::AudioProcessorEditor::setScaleFactor (pixelScale);
    repaint();
}

void SaturatorEditor::useImagesFor (float scale)
{
    using EditorImages::Id;
    imagesScale = scale;
    const auto twice = scale > 1.0f;

    panelImage2x = twice ? EditorImages::get (Id::panel, true) : juce::Image();
    brandLogo2x = twice ? EditorImages::get (Id::wordmark, true) : juce::Image();
    logoButton.setImage2x (twice ? EditorImages::get (Id::emblem, true) : juce::Image());

    // Frames of the size they are drawn at: the meters' exactly, the knobs' at the largest
    // knob's body (the drive knob's, 0.86 of its square), which the smaller ones shrink.
    // Painting then copies a frame instead of resampling a large one.
    const auto driveSquare = juce::jmin (driveSlider.getWidth(),
                                         driveSlider.getHeight() - driveSlider.getTextBoxHeight())
                             - 8;
    const auto knobSide = (int) (0.86f * (float) driveSquare);
    knobStrip = EditorImages::stripWithSide (Id::knobStrip, juce::roundToInt ((float) knobSide * scale));
    lookAndFeel.setKnobStrip (knobStrip);

    const auto meterSide = juce::roundToInt ((float) inMeter.getWidth() * scale);
    const auto& vu = EditorImages::compactStripWithSide (Id::vuStrip, meterSide, VUMeter::findNeedleAreas);

    for (auto* meter : { &inMeter, &outMeter })
    {
        meter->setStrip (vu.strip);
        meter->setNeedleAreas (vu.areas);
    }

    backgroundCache = {};
}

void SaturatorEditor::setupKnob (juce::Slider& slider, juce::Label& label, const juce::String& caption,
                                 const juce::String& tooltip)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 65, 18);
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);

    if (tooltip.isNotEmpty())
        slider.setTooltip (tooltip);

    slider.setMouseClickGrabsKeyboardFocus (false);
    slider.addMouseListener (&focusOnClick, false);

    addAndMakeVisible (slider);

    // The text box took its colours from the slider's look-and-feel when it was made,
    // before the slider was in the window; made again, it takes the window's.
    slider.sendLookAndFeelChange();

    label.setText (caption, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, HVX::Col::metalDark);
    addAndMakeVisible (label);
}

void SaturatorEditor::typeChanged (float plainType)
{
    const auto type = juce::roundToInt (plainType);
    updateCards (type);

    // Harmonics shape only a model that blends its two curves by them (Tube).
    const auto enabled = type >= 0 && type < kNumModelTypes && kModels[type].blendCurve != nullptr;

    if (harmSlider.isEnabled() != enabled)
    {
        harmSlider.setEnabled (enabled);
        harmLabel.setAlpha (enabled ? 1.0f : 0.5f);
    }
}

void SaturatorEditor::updateCards (int type)
{
    for (size_t j = 0; j < typeCards.size(); ++j)
    {
        if (typeCards[j] == nullptr)
            continue;

        typeCards[j]->setSelected ((int) j == type);
    }
}

void SaturatorEditor::timerCallback()
{
    presetBar.tick();

    // Each exchange also resets its peak; one that arrives later waits for the next tick.
    const auto peakIn = processorRef.meterPeakIn.exchange (0.0f);
    const auto peakOut = processorRef.meterPeakOut.exchange (0.0f);

    inMeter.pushPeak (peakIn);
    outMeter.pushPeak (peakOut);
}

juce::Slider& SaturatorEditor::getKnob (Knob knob)
{
    switch (knob)
    {
        case Knob::drive: return driveSlider;
        case Knob::harm: return harmSlider;
        case Knob::tone: return toneSlider;
        case Knob::output: return outputSlider;
        case Knob::mix: break;
    }

    return mixSlider;
}

juce::Label& SaturatorEditor::getKnobLabel (Knob knob)
{
    switch (knob)
    {
        case Knob::drive: return driveLabel;
        case Knob::harm: return harmLabel;
        case Knob::tone: return toneLabel;
        case Knob::output: return outputLabel;
        case Knob::mix: break;
    }

    return mixLabel;
}
