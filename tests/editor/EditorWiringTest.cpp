/*
 * Checks that the editor's controls and the processor's parameters stay in step in both
 * directions. The host's side is played by automate(), the user's by typed text, mouse events,
 * button clicks and box selections; the results are read back from the parameter or from the
 * control. Changes made on the test's own thread show at once, while those from another thread and
 * triggered button clicks need the message queue pumped first. The fixture has stopped the
 * window's timer, so meters and caption countdowns move only when a test calls tick().
 */
#include "editor/EditorTestSupport.h"

#include <thread>

namespace
{
using Knob = SaturatorEditor::Knob;

// The accented texts are UTF-8 bytes, and juce::String's plain char constructor is meant for ASCII
// only, so the encoding is named explicitly.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// Finds the label that shows a slider's value, so tests can read it and type into it.
juce::Label& readoutOf (juce::Slider& slider)
{
    // The slider creates its text box as a child component and offers no accessor for it, so the
    // first child that is a Label is taken.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return *label;

    // A reference cannot be null, so a missing text box ends the test with an exception, which
    // GoogleTest reports as a failure.
    throw std::runtime_error ("slider without a text box");
}

// Adds access to the knobs' text boxes, for reading them and for typing into them.
class EditorWiring : public EditorTest
{
protected:
    juce::String readout (Knob knob) { return readoutOf (editor->getKnob (knob)).getText(); }

    // What the text box does when the user types a value and presses Return.
    void type (Knob knob, const juce::String& text)
    {
        // The synchronous notification runs the slider's reaction before setText returns, so the
        // parameter can be checked straight after type().
        readoutOf (editor->getKnob (knob)).setText (text, juce::sendNotificationSync);
    }
};

TEST_F (EditorWiring, ReadoutsFormatTheValues)
{
    struct Case
    {
        Knob knob;
        const char* id;
        float value;
        const char* text;
    };
    // Drive and output are in dB with one decimal, while the percent knobs hold fractions, so 0.37
    // reads "37 %". Tone and output can go both ways and show a plus above zero, but none at zero
    // itself: 0.1 reads "+0.1 dB" and 0.0 reads "0.0 dB".
    const Case cases[] = {
        { Knob::drive, "drive", 8.0f, "8.0 dB" },
        { Knob::drive, "drive", 0.0f, "0.0 dB" },
        { Knob::drive, "drive", 12.3f, "12.3 dB" },
        { Knob::drive, "drive", 30.0f, "30.0 dB" },
        { Knob::harm, "tubeHarm", 1.0f, "100 %" },
        { Knob::harm, "tubeHarm", 0.0f, "0 %" },
        { Knob::harm, "tubeHarm", 0.37f, "37 %" },
        { Knob::tone, "tone", 0.25f, "+25 %" },
        { Knob::tone, "tone", 0.0f, "0 %" },
        { Knob::tone, "tone", -0.4f, "-40 %" },
        { Knob::tone, "tone", 1.0f, "+100 %" },
        { Knob::tone, "tone", -1.0f, "-100 %" },
        { Knob::output, "output", 0.0f, "0.0 dB" },
        { Knob::output, "output", 0.1f, "+0.1 dB" },
        { Knob::output, "output", 1.5f, "+1.5 dB" },
        { Knob::output, "output", -3.0f, "-3.0 dB" },
        { Knob::output, "output", 12.0f, "+12.0 dB" },
        { Knob::output, "output", -0.1f, "-0.1 dB" },
        { Knob::mix, "mix", 1.0f, "100 %" },
        { Knob::mix, "mix", 0.5f, "50 %" },
        { Knob::mix, "mix", 0.0f, "0 %" },
    };

    for (const auto& c : cases)
    {
        // No pumping is needed before reading the text: on the message thread the attachment
        // updates the slider within the call.
        automate (c.id, c.value);
        EXPECT_EQ (readout (c.knob), c.text) << c.id << " = " << c.value;
    }
}

// No value is sent here, so the text comes from the window's construction alone. A format
// installed too late would show only in this test, since any later change rewrites the text.
TEST_F (EditorWiring, ReadoutsUseTheirFormatFromTheStart)
{
    // "Init (Clean)": drive 0, tone 0, output 0, mix 1, harm 0.
    EXPECT_EQ (readout (Knob::drive), "0.0 dB");
    EXPECT_EQ (readout (Knob::harm), "0 %");
    EXPECT_EQ (readout (Knob::tone), "0 %");
    EXPECT_EQ (readout (Knob::output), "0.0 dB");
    EXPECT_EQ (readout (Knob::mix), "100 %");
}

TEST_F (EditorWiring, TypedValuesReachTheParameters)
{
    struct Case
    {
        Knob knob;
        const char* id;
        float before;
        const char* typed;
        float value;
        const char* shown;
    };
    // Percent knobs divide the typed number by 100, with or without the sign and spaces: "50" and
    // "50 %" both give 0.5. Values beyond the range stop at its end, so "99" on drive becomes 30.
    // Text without a number counts as 0. In each row the value before differs from the result, so
    // a pass needs a real change and a gesture.
    const Case cases[] = {
        { Knob::tone, "tone", 0.0f, "+25", 0.25f, "+25 %" },
        { Knob::tone, "tone", 0.0f, "-150", -1.0f, "-100 %" }, // the range ends it
        { Knob::tone, "tone", 0.3f, "no number", 0.0f, "0 %" },
        { Knob::tone, "tone", 0.0f, " 40 % ", 0.4f, "+40 %" },
        { Knob::harm, "tubeHarm", 1.0f, "50", 0.5f, "50 %" },
        { Knob::harm, "tubeHarm", 1.0f, "50 %", 0.5f, "50 %" },
        { Knob::harm, "tubeHarm", 0.2f, "250", 1.0f, "100 %" },
        { Knob::mix, "mix", 1.0f, "75 %", 0.75f, "75 %" },
        { Knob::mix, "mix", 1.0f, "abc", 0.0f, "0 %" },
        { Knob::drive, "drive", 0.0f, "12.5", 12.5f, "12.5 dB" },
        { Knob::drive, "drive", 0.0f, "99", 30.0f, "30.0 dB" },
        { Knob::output, "output", 0.0f, "-3", -3.0f, "-3.0 dB" },
        { Knob::output, "output", 0.0f, "+2.5", 2.5f, "+2.5 dB" },
    };

    for (const auto& c : cases)
    {
        // Set before the recorder is attached, so only what the typing causes is counted.
        automate (c.id, c.before);
        ParameterRecorder recorder (parameter (c.id));

        type (c.knob, c.typed);

        // The value passes through the normalised 0 to 1 range and back, so a small rounding error
        // is allowed.
        EXPECT_NEAR (plain (c.id), c.value, 1.0e-5f) << c.id << " typed \"" << c.typed << "\"";
        EXPECT_EQ (readout (c.knob), c.shown) << c.id << " typed \"" << c.typed << "\"";
        EXPECT_EQ (recorder.begins, 1) << "one gesture for a typed value";
        EXPECT_EQ (recorder.ends, 1);
    }
}

// The harmonic knob works only with type 0. For the others it is disabled and its caption dimmed
// to half.
TEST_F (EditorWiring, HarmFollowsTheModel)
{
    auto& harm = editor->getKnob (Knob::harm);
    auto& caption = editor->getKnobLabel (Knob::harm);

    ASSERT_EQ (plain ("type"), 0.0f);
    EXPECT_TRUE (harm.isEnabled());
    EXPECT_NEAR (caption.getAlpha(), 1.0f, 0.01f);

    // Returning to 0 twice, from different points, shows that the knob is enabled again and not
    // just disabled once.
    for (int type : { 1, 2, 3, 0, 3, 0 })
    {
        automate ("type", (float) type);
        EXPECT_EQ (harm.isEnabled(), type == 0) << "type " << type;
        // JUCE stores a component's alpha in eight bits, so 0.5 does not read back exactly; hence
        // the tolerance.
        EXPECT_NEAR (caption.getAlpha(), type == 0 ? 1.0f : 0.5f, 0.01f) << "type " << type;
    }
}

TEST_F (EditorWiring, EditorOpenedOnAnotherModelStartsInStep)
{
    // With the window closed, the change reaches the processor alone. The new window gets no
    // notification of it and must read the current value while it is built.
    editor.reset();
    automate ("type", 2.0f);
    openEditor();

    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (editor->getTypeCard (j).isSelected(), j == 2);

    EXPECT_FALSE (editor->getKnob (Knob::harm).isEnabled());
    EXPECT_NEAR (editor->getKnobLabel (Knob::harm).getAlpha(), 0.5f, 0.01f);
}

TEST_F (EditorWiring, CardClickSetsTheModelInOneGesture)
{
    ParameterRecorder recorder (parameter ("type"));
    auto& tape = editor->getTypeCard (1);

    // Only the release is delivered, because the card acts on mouseUp when the position lies
    // inside it.
    tape.mouseUp (mouseEventAt (tape, { 100.0f, 50.0f }));

    EXPECT_EQ (plain ("type"), 1.0f);
    EXPECT_EQ (recorder.begins, 1);
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_EQ (recorder.values.size(), 1u);

    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (editor->getTypeCard (j).isSelected(), j == 1) << "card " << j;

    // Clicking the active card again changes nothing.
    tape.mouseUp (mouseEventAt (tape, { 10.0f, 10.0f }));
    EXPECT_EQ (plain ("type"), 1.0f);
    EXPECT_TRUE (tape.isSelected());
    // The parameter would read 1 even if the same value were sent again; the recorder's count is
    // what shows that nothing was sent.
    EXPECT_EQ (recorder.values.size(), 1u);

    // A press released outside the card is no click.
    auto& transistor = editor->getTypeCard (3);
    transistor.mouseUp (mouseEventAt (transistor, { 207.0f, 50.0f }));
    EXPECT_EQ (plain ("type"), 1.0f);
    EXPECT_FALSE (transistor.isSelected());
}

TEST_F (EditorWiring, HostAutomationMovesTheCardSelection)
{
    automate ("type", 3.0f);

    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (editor->getTypeCard (j).isSelected(), j == 3);

    // From the audio thread, the change arrives with the next message.
    std::thread host ([this] { automate ("type", 1.0f); });
    // Joining first makes sure the change has been posted before the queue is pumped. The cards
    // are updated on the message thread, so without the pump they could still show type 3.
    host.join();
    emberline::test::pumpMessages();

    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (editor->getTypeCard (j).isSelected(), j == 1) << "card " << j;
}

TEST_F (EditorWiring, LogoButtonTogglesBypassBothWays)
{
    auto& logo = editor->getLogoButton();
    ParameterRecorder recorder (parameter ("bypass"));

    EXPECT_TRUE (logo.getClickingTogglesState());
    EXPECT_EQ (logo.getName(), "Bypass");

    // triggerClick() only posts the click, so nothing has changed until the messages are pumped.
    logo.triggerClick();
    emberline::test::pumpMessages();
    EXPECT_EQ (plain ("bypass"), 1.0f);
    EXPECT_TRUE (logo.getToggleState());

    logo.triggerClick();
    emberline::test::pumpMessages();
    EXPECT_EQ (plain ("bypass"), 0.0f);
    // One gesture for each of the two clicks. The host's change below opens none.
    EXPECT_EQ (recorder.begins, 2);

    automate ("bypass", 1.0f);
    EXPECT_TRUE (logo.getToggleState()) << "the host's bypass shows on the logo";
}

TEST_F (EditorWiring, OversamplingBoxFollowsItsParameter)
{
    auto& box = editor->getOversamplingBox();

    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (0), "2x");
    EXPECT_EQ (box.getItemText (2), "8x");
    // Item ids are the index plus one, since a ComboBox uses id 0 for "nothing selected". The
    // parameter holds the index, so its value 2 selects "8x".
    EXPECT_EQ (box.getItemId (2), 3);
    EXPECT_EQ (box.getSelectedItemIndex(), 1);

    automate ("oversampling", 2.0f);
    EXPECT_EQ (box.getSelectedItemIndex(), 2);

    // The other direction: the user's choice must be written to the parameter before the call
    // returns.
    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (plain ("oversampling"), 0.0f);
}

TEST_F (EditorWiring, CaptionsAndTooltipsKeepTheirText)
{
    auto& e = *editor;

    struct Case
    {
        juce::String actual, expected;
    };
    // The literal for the Transformer tooltip is split after \xba because a hex escape takes in
    // every hex digit that follows: with the "c" of "cleo" attached it would be read as \xbac,
    // which does not fit a char.
    const Case cases[] = {
        { e.getKnobLabel (Knob::drive).getText(), "DRIVE" },
        { e.getKnobLabel (Knob::harm).getText(), "HARM" },
        { e.getKnobLabel (Knob::tone).getText(), "TONE" },
        { e.getKnobLabel (Knob::output).getText(), "OUTPUT" },
        { e.getKnobLabel (Knob::mix).getText(), "MIX" },
        { e.getOversamplingLabel().getText(), "OS" },
        { e.getInMeter().getLabel(), "IN" },
        { e.getOutMeter().getLabel(), "OUT" },
        { e.getTypeCard (0).title, "TUBE" },
        { e.getTypeCard (3).subtitle, "Solid-state | hard edge" },

        // Escaped here, so an encoding fault in the product's source shows.
        { e.getTypeCard (0).getTooltip(), utf8 ("V\xc3\xa1lvula: arm\xc3\xb3nicos pares, c\xc3\xa1lido y musical") },
        { e.getTypeCard (1).getTooltip(), utf8 ("Cinta: compresi\xc3\xb3n suave, agudos sedosos, hist\xc3\xa9resis") },
        { e.getTypeCard (2).getTooltip(), utf8 ("Transformador: graves gruesos, slew-rate del n\xc3\xba"
                                                "cleo") },
        { e.getTypeCard (3).getTooltip(), utf8 ("Transistor: estado s\xc3\xb3lido, crossover clase AB") },
        { e.getKnob (Knob::drive).getTooltip(), utf8 ("Intensidad de saturaci\xc3\xb3n (0-30 dB)") },
        { e.getKnob (Knob::harm).getTooltip(),
          utf8 ("Mezcla 2\xc2\xba/3\xc2\xba arm\xc3\xb3nico (solo TUBE). 0 = solo impares, 1 = c\xc3\xa1lido") },
        { e.getKnob (Knob::tone).getTooltip(), utf8 ("Inclinaci\xc3\xb3n espectral: +/-8 dB tilt") },
        { e.getKnob (Knob::output).getTooltip(), "Nivel de salida (-12 a +12 dB)" },
        { e.getKnob (Knob::mix).getTooltip(), utf8 ("Mezcla seco/h\xc3\xba"
                                                    "medo") },
        { e.getLogoButton().getTooltip(), "Bypass: click para activar/desactivar el procesamiento" },
        { e.getOversamplingBox().getTooltip(), "Factor de sobremuestreo (mas alto = menos aliasing, mas CPU)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected);

    // The text has three accented letters, so it is 45 bytes long in UTF-8. A length of 45 here
    // would mean that bytes were taken for characters, even if both sides of the comparison above
    // were misread alike.
    EXPECT_EQ (e.getTypeCard (0).getTooltip().length(), 42) << "accents are single characters";
}

TEST_F (EditorWiring, PresetBarAppliesThroughTheParametersAndRunsOnTheWindowsTimer)
{
    auto& bar = editor->getPresetBar();
    auto& box = bar.getPresetBox();

    // "Fat Sub" is a Transformer preset: the cards follow the applied "type".
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == "Fat Sub")
            box.setSelectedItemIndex (i, juce::sendNotificationSync);

    // Also catches a missing "Fat Sub": the loop would then select nothing and the type would stay
    // at 0.
    EXPECT_EQ (plain ("type"), 2.0f);

    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (editor->getTypeCard (j).isSelected(), j == 2) << "card " << j;

    // The window's tick counts the bar's captions down.
    bar.onDeleteClicked();
    ASSERT_EQ (bar.getDeleteCountdown(), PresetBar::userOnlyCaptionTicks);
    // The last of these ticks both reaches 0 and restores the caption; no further tick is needed.
    tick (PresetBar::userOnlyCaptionTicks);
    EXPECT_EQ (bar.getDeleteCountdown(), 0);
    EXPECT_EQ (bar.getDeletePresetButton().getButtonText(), "DELETE");
}

TEST_F (EditorWiring, TimerTakesBothPeaksEachTick)
{
    // The tick takes each peak and leaves 0 behind. From rest a meter rises to 0.7 of the peak, so
    // 1.0 gives 0.7 and 0.5 gives 0.35. With no new peak the level then falls to 0.85 of itself:
    // 0.7 * 0.85 = 0.595.
    processor.meterPeakIn = 1.0f;
    processor.meterPeakOut = 0.5f;

    tick();

    EXPECT_EQ (processor.meterPeakIn.load(), 0.0f);
    EXPECT_EQ (processor.meterPeakOut.load(), 0.0f);
    EXPECT_FLOAT_EQ (editor->getInMeter().getLevel(), 0.7f);
    EXPECT_FLOAT_EQ (editor->getOutMeter().getLevel(), 0.35f);
    // The needle's frame is not proportional to the level: 0.7 of the last frame, 127, would be
    // about 89.
    EXPECT_EQ (editor->getInMeter().getFrameIndex(), 110);

    tick();
    EXPECT_FLOAT_EQ (editor->getInMeter().getLevel(), 0.595f);
    EXPECT_FLOAT_EQ (editor->getOutMeter().getLevel(), 0.2975f);
}

TEST_F (EditorWiring, PeakHeldWhileClosedFeedsTheNextWindowsFirstTick)
{
    // With no window to take it, the peak stays in the processor until the next window's first
    // tick.
    editor.reset();
    processor.meterPeakOut = 1.0f;
    openEditor();

    // Opening the window must not move the meter by itself; only the tick does.
    EXPECT_EQ (editor->getOutMeter().getLevel(), 0.0f);
    EXPECT_EQ (editor->getOutMeter().getFrameIndex(), 0);

    tick();
    EXPECT_FLOAT_EQ (editor->getOutMeter().getLevel(), 0.7f);
    EXPECT_EQ (editor->getInMeter().getLevel(), 0.0f);
}

TEST_F (EditorWiring, WindowsOpenAndCloseRepeatedly)
{
    editor.reset();

    for (int i = 0; i < 5; ++i)
    {
        processor.meterPeakIn = 0.5f;
        // createEditorIfNeeded() returns the active editor if there is one and otherwise registers
        // a new one, which the caller then owns. Each pass must therefore destroy its window
        // before the next begins, or two owners would hold the same object.
        editor.reset (dynamic_cast<SaturatorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
        EXPECT_TRUE (editor->isTimerRunning());
        editor->stopTimer();
        tick();
        EXPECT_FLOAT_EQ (editor->getInMeter().getLevel(), 0.35f) << "every window starts at rest";
        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
}
} // namespace
