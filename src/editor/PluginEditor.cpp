#include "editor/PluginEditor.h"

#include "PluginProcessor.h"

SaturatorEditor::SaturatorEditor (SaturatorProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processorRef (owner),
      genericControls (owner)
{
    addAndMakeVisible (genericControls);
    setSize (1000, 560);
}

SaturatorEditor::~SaturatorEditor() = default;

void SaturatorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0b0b0f));
}

void SaturatorEditor::resized()
{
    genericControls.setBounds (getLocalBounds().reduced (20));
}
