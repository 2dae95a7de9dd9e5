// Keyboard focus, naming, a delete's confirmation and a restored state, as a user meets
// them with real clicks and keys on the built bundle's editor.

#include "WindowTestSupport.h"

#include <map>

namespace emberline::windowtest
{
namespace
{

// Where the layout puts things, in the editor's coordinates.
const juce::Rectangle<int> presetBox { 64, 84, 690, 32 };
const juce::Rectangle<int> presetText = presetBox.reduced (4); // inside the outline, gold while focused
const juce::Rectangle<int> cardRow { 24, 130, 952, 100 };      // where the open list would cover the window
const juce::Point<int> prevButton { 41, 100 }, saveButton { 842, 100 }, deleteButton { 930, 100 };
const juce::Point<int> tapeCard { 346, 180 };
const juce::Colour goldBright { 0xffffe600 };

const char* const parameterIds[] = { "bypass", "type", "drive", "tone", "output", "mix", "oversampling", "tubeHarm" };

class EditorFocus : public WindowTest
{
protected:
    std::map<juce::String, float> parameters() const
    {
        std::map<juce::String, float> values;

        for (auto* id : parameterIds)
            values[id] = plain (id);

        return values;
    }

    bool presetBoxFocused() { return countPixels (screenshot(), presetBox.withHeight (2), goldBright, 20) > 300; }

    void clickAt (juce::Point<int> p, int settleMs = 200) { WindowTest::clickAt (p.x, p.y, settleMs); }
};

TEST_F (EditorFocus, ClicksOutsideThePresetBoxLeaveTheKeysWithoutEffect)
{
    struct Target
    {
        const char* name;
        juce::Point<int> at;
    };
    const Target targets[] = {
        { "Transistor card", { 784, 180 } }, { "Tape card", tapeCard },       { "drive knob", { 104, 361 } },
        { "mix knob", { 498, 370 } },        { "input meter", { 655, 361 } }, { "output meter", { 855, 361 } },
        { "logo button", { 955, 540 } },     { "wordmark", { 100, 34 } },     { "background", { 500, 500 } },
    };

    ASSERT_EQ (presetName(), "Init (Clean)");

    for (const auto& target : targets)
    {
        SCOPED_TRACE (target.name);
        clickAt (target.at);

        // The click's own effect (a model, the bypass) is in; the keys must add nothing.
        const auto before = parameters();
        const auto shown = screenshot();
        EXPECT_FALSE (presetBoxFocused()) << "no focus outline on the preset box";

        for (auto* key : { "Down", "Up", "Right", "Left" })
            pressKey (key);

        pressKey ("Return");
        pumpMessagesFor (200);

        EXPECT_EQ (parameters(), before);
        EXPECT_EQ (presetName(), "Init (Clean)") << "no preset loaded";
        EXPECT_TRUE (sameLook (shown, screenshot(), cardRow)) << "Return opened no list";

        pressKey ("Escape");
    }
}

TEST_F (EditorFocus, AClickElsewhereCancelsNaming)
{
    clickAt (saveButton);
    ASSERT_TRUE (eventually ([&] { return presetBoxFocused(); })) << "the name editor opens, focused";

    typeName ("Focus Test");
    clickAt (tapeCard);
    ASSERT_TRUE (eventually ([&] { return plain ("type") == 1.0f; }));

    EXPECT_TRUE (eventually ([&] { return ! presetBoxFocused(); })) << "the name editor closed";

    // The next SAVE proposes the usual name again and writes nothing until confirmed.
    clickAt (saveButton);
    ASSERT_TRUE (eventually ([&] { return presetBoxFocused(); }));
    pumpMessagesFor (300);
    EXPECT_EQ (configHome.presetFolder().getNumberOfChildFiles (juce::File::findFiles), 0);

    // Confirmed as proposed: the usual name, not the abandoned text.
    pressKey ("Return");
    EXPECT_TRUE (eventually ([&] { return presetFile ("My Preset").existsAsFile(); }));
    EXPECT_FALSE (presetFile ("Focus Test").exists());
    EXPECT_EQ (configHome.presetFolder().getNumberOfChildFiles (juce::File::findFiles), 1);

    // The closed name editor leaves the focus with the window: an arrow loads nothing.
    ASSERT_TRUE (eventually ([&] { return presetName() == "My Preset"; }));
    pressKey ("Down");
    pumpMessagesFor (200);
    EXPECT_EQ (presetName(), "My Preset");
}

TEST_F (EditorFocus, DeleteConfirmsOnlyThePresetItAskedFor)
{
    for (auto* name : { "First", "Second" })
    {
        clickAt (saveButton);
        ASSERT_TRUE (eventually ([&] { return presetBoxFocused(); }));
        typeName (name);
        pressKey ("Return");
        ASSERT_TRUE (eventually ([&] { return presetFile (name).existsAsFile(); })) << name;
    }

    ASSERT_EQ (presetName(), "Second");

    // DELETE asks for "Second"; "<" makes "First" current; DELETE only asks again.
    clickAt (deleteButton);
    clickAt (prevButton);
    ASSERT_TRUE (eventually ([&] { return presetName() == "First"; })) << presetName();
    clickAt (deleteButton);
    pumpMessagesFor (300);

    EXPECT_TRUE (presetFile ("First").existsAsFile()) << "never confirmed";
    EXPECT_TRUE (presetFile ("Second").existsAsFile());

    // Confirmed, it deletes the preset it asked for, and only that one.
    clickAt (deleteButton);
    EXPECT_TRUE (eventually ([&] { return ! presetFile ("First").exists(); }));
    EXPECT_TRUE (presetFile ("Second").existsAsFile());
    EXPECT_EQ (presetName(), "Custom");
}

TEST_F (EditorFocus, ARestoredStateShowsItsPresetAndAppliesNothing)
{
    juce::String error;

    // ">" applies "Uplifting Lead Glue"; its drive then moves off the preset's own 5 dB.
    clickAt ({ 777, 100 });
    ASSERT_TRUE (eventually ([&] { return presetName() == "Uplifting Lead Glue"; })) << presetName();
    movePointerAway();
    pumpMessagesFor (200);
    const auto showingIt = screenshot();
    ASSERT_TRUE (plugin->setPlainValue ("drive", 12.0f, error)) << error;

    juce::MemoryBlock saved;
    plugin->getInstance().getStateInformation (saved);

    // Somewhere else, then the host restores the saved state while the window is open.
    clickAt ({ 777, 100 });
    ASSERT_TRUE (eventually ([&] { return presetName() != "Uplifting Lead Glue"; }));
    movePointerAway();
    ASSERT_TRUE (eventually ([&] { return ! sameLook (showingIt, screenshot(), presetText); }));

    plugin->getInstance().setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_TRUE (eventually ([&] { return sameLook (showingIt, screenshot(), presetText); }))
        << "the box shows the restored preset";
    pumpMessagesFor (300);
    EXPECT_EQ (presetName(), "Uplifting Lead Glue");
    EXPECT_FLOAT_EQ (plain ("drive"), 12.0f) << "the restored values stay; the preset is not applied over them";
}

} // namespace
} // namespace emberline::windowtest
