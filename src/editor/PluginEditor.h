#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

#include "dsp/models/Models.h"
#include "editor/EditorImages.h"
#include "editor/HVXLookAndFeel.h"
#include "editor/LogoBypassButton.h"
#include "editor/PresetBar.h"
#include "editor/TypeCard.h"
#include "editor/VUMeter.h"

class SaturatorProcessor;

// The plug-in window: knobs, model cards, meters, the bypass logo and the preset bar,
// each bound to its parameter. A 30 Hz timer drives the meters and the preset bar's
// transient captions; nothing repaints unless what it shows has changed.
class SaturatorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit SaturatorEditor (SaturatorProcessor& owner);
    ~SaturatorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // The host's content scale; where it gives none (1), the screen's own is used.
    void setScaleFactor (float newScale) override;

    // Device pixels per layout pixel: the window is 1000 x 560 times this.
    float getPixelScale() const noexcept { return pixelScale; }

    void setupKnob (juce::Slider& slider, juce::Label& label, const juce::String& caption, const juce::String& tooltip);
    void updateCards (int type);

    // What the window holds, for tools and tests that look at it or drive it as a user would.
    enum class Knob
    {
        drive,
        harm,
        tone,
        output,
        mix
    };
    juce::Slider& getKnob (Knob);
    juce::Label& getKnobLabel (Knob);
    TypeCard& getTypeCard (int modelIndex) { return *typeCards[(size_t) modelIndex]; }
    LogoBypassButton& getLogoButton() { return logoButton; }
    juce::ComboBox& getOversamplingBox() { return oversamplingBox; }
    juce::Label& getOversamplingLabel() { return oversamplingLabel; }
    PresetBar& getPresetBar() { return presetBar; }
    VUMeter& getInMeter() { return inMeter; }
    VUMeter& getOutMeter() { return outMeter; }
    juce::Rectangle<int> getHeaderArea() const noexcept { return headerArea; }
    juce::Rectangle<int> getPresetBarArea() const noexcept { return presetBarArea; }
    juce::Rectangle<int> getKnobSectionArea() const noexcept { return knobSectionArea; }
    juce::Rectangle<int> getMeterArea() const noexcept { return meterArea; }
    juce::Rectangle<int> getFooterArea() const noexcept { return footerArea; }

private:
    void typeChanged (float plainType);
    void applyPixelScale();
    // Called while painting, before the children paint: their images are set, not repainted.
    void useImagesFor (float scale);

    // A click on a knob hands the keyboard focus to the window, not to the knob's
    // readout, whose arrow keys would turn the knob.
    struct FocusOnClick : juce::MouseListener
    {
        explicit FocusOnClick (juce::Component& c)
            : target (c)
        {
        }

        void mouseDown (const juce::MouseEvent&) override { target.grabKeyboardFocus(); }

        juce::Component& target;
    };

    HVX::LookAndFeel lookAndFeel;
    SaturatorProcessor& processorRef;

    juce::Image brandLogo, logoImage, panelImage, knobStrip;

    LogoBypassButton logoButton { "Bypass" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    std::array<std::unique_ptr<TypeCard>, kNumModelTypes> typeCards;
    std::unique_ptr<juce::ParameterAttachment> typeAttachment;

    FocusOnClick focusOnClick { *this };

    juce::Slider driveSlider, harmSlider, toneSlider, outputSlider, mixSlider;
    juce::Label driveLabel, harmLabel, toneLabel, outputLabel, mixLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> driveAttachment, harmAttachment,
        toneAttachment, outputAttachment, mixAttachment;

    juce::ComboBox oversamplingBox;
    juce::Label oversamplingLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> oversamplingAttachment;

    PresetBar presetBar;

    VUMeter inMeter, outMeter;

    juce::Rectangle<int> headerArea, presetBarArea, knobSectionArea, meterArea, footerArea;

    // The images drawn on screens of a pixel scale above 1, and the painted background.
    juce::Image panelImage2x, brandLogo2x;
    juce::Image backgroundCache;

    float hostScale = 1.0f, displayScale = 1.0f, pixelScale = 1.0f;
    float imagesScale = 0.0f; // the scale the images in use were chosen for; 0 before the first painting

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaturatorEditor)
};
