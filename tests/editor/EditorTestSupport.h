#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "support/MessagePump.h"
#include "support/TempPresetFolder.h"

// A fresh processor with its preset folder in a temporary directory, and its window.
class EditorTest : public ::testing::Test
{
protected:
    EditorTest() { openEditor(); }

    ~EditorTest() override
    {
        editor.reset();
        emberline::test::pumpMessages();
    }

    // The tests count the ticks themselves, so the window's own timer is stopped.
    void openEditor()
    {
        editor = std::make_unique<SaturatorEditor> (processor);
        EXPECT_TRUE (editor->isTimerRunning());
        editor->stopTimer();
    }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }
    float plain (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }

    // The value a host would send for this plain value.
    void automate (const char* id, float plainValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    juce::File presetFolder() const { return processor.presetManager.presetDirectory; }

    TempPresetFolder temp;
    SaturatorProcessor processor;
    std::unique_ptr<SaturatorEditor> editor;
};

// Counts change gestures and values of one parameter.
struct ParameterRecorder : juce::AudioProcessorParameter::Listener
{
    explicit ParameterRecorder (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~ParameterRecorder() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
    int begins = 0, ends = 0;
};

// A mouse event at a position in c's own coordinates, as the window would deliver it.
inline juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             {},
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             position,
             now,
             1,
             false };
}
