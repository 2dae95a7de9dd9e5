#include "editor/PluginEditor.h"

#include "PluginProcessor.h"

using APVTS = juce::AudioProcessorValueTreeState;

// One parameter: its name and a control of its kind, bound through an attachment.
struct SaturatorEditor::ParameterRow
{
    ParameterRow (SaturatorEditor& editor, APVTS& state, juce::RangedAudioParameter& parameter)
    {
        const auto id = parameter.getParameterID();
        name.setText (parameter.getName (64), juce::dontSendNotification);
        editor.addAndMakeVisible (name);

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
        {
            auto box = std::make_unique<juce::ComboBox>();
            box->addItemList (choice->choices, 1);
            boxAttachment = std::make_unique<APVTS::ComboBoxAttachment> (state, id, *box);
            control = std::move (box);
        }
        else if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
        {
            auto button = std::make_unique<juce::ToggleButton>();
            buttonAttachment = std::make_unique<APVTS::ButtonAttachment> (state, id, *button);
            control = std::move (button);
        }
        else
        {
            auto slider = std::make_unique<juce::Slider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
            sliderAttachment = std::make_unique<APVTS::SliderAttachment> (state, id, *slider);
            control = std::move (slider);
        }

        editor.addAndMakeVisible (*control);
    }

    juce::Label name;
    std::unique_ptr<juce::Component> control;
    std::unique_ptr<APVTS::SliderAttachment> sliderAttachment;
    std::unique_ptr<APVTS::ComboBoxAttachment> boxAttachment;
    std::unique_ptr<APVTS::ButtonAttachment> buttonAttachment;
};

SaturatorEditor::SaturatorEditor (SaturatorProcessor& owner)
    : juce::AudioProcessorEditor (owner)
{
    for (auto* parameter : owner.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            rows.push_back (std::make_unique<ParameterRow> (*this, owner.apvts, *ranged));

    setSize (1000, 560);
}

// The attachments go before their controls.
SaturatorEditor::~SaturatorEditor() = default;

void SaturatorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff0b0b0f)); }

void SaturatorEditor::resized()
{
    auto area = getLocalBounds().reduced (20);

    for (auto& row : rows)
    {
        auto line = area.removeFromTop (40);
        row->name.setBounds (line.removeFromLeft (160));
        row->control->setBounds (line.reduced (0, 6));
    }
}
