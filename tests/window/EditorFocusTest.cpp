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
const juce::Colour goldBright { 0xffffe600 }, gold { 0xfff2b705 };

const char* const parameterIds[] = { "bypass", "type", "drive", "tone", "output", "mix", "oversampling", "tubeHarm" };

class EditorFocus : public HostScaleWindowTest
{
protected:
    std::map<juce::String, float> parameters() const
    {
        std::map<juce::String, float> values;

        for (auto* id : parameterIds)
            values[id] = plain (id);

        return values;
    }

    bool presetBoxFocused()
    {
        return countPixels (screenshot(), inShot (presetBox.withHeight (2)), goldBright, 20) > 300;
    }

    void clickAt (juce::Point<int> p, int settleMs = 200) { WindowTest::clickAt (p.x, p.y, settleMs); }
};

TEST_P (EditorFocus, ClicksOutsideThePresetBoxLeaveTheKeysWithoutEffect)
{
    struct Target
    {
        const char* name;
        juce::Point<int> at;
    };
    const Target targets[] = {
        { "Transistor card", { 784, 180 } }, { "Tape card", tapeCard },
        { "drive knob", { 104, 361 } },      { "mix knob", { 498, 370 } },
        { "input meter", { 655, 361 } },     { "output meter", { 855, 361 } },
        { "logo button", { 955, 540 } },     { "wordmark", { 100, 34 } },
        { "background", { 500, 500 } },      { "DELETE on a factory preset", deleteButton },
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
        EXPECT_TRUE (sameLook (shown, screenshot(), inShot (cardRow))) << "Return opened no list";

        pressKey ("Escape");
    }
}

// The preset box's own click focuses it (gold outline) and opens its list; the closed
// list leaves the focus with the box, and a click on a card takes it to the window.
TEST_P (EditorFocus, ThePresetBoxTakesTheFocusOnItsOwnClickOnly)
{
    const auto boxOutlined = [&] {
        return countPixels (screenshot(), inShot (presetBox.withHeight (2)), gold, 20) > 300;
    };

    ASSERT_FALSE (boxOutlined());
    clickAt (presetBox.getCentre());
    pressKey ("Escape");
    EXPECT_TRUE (eventually (boxOutlined)) << "the box keeps the focus its click gave it";
    EXPECT_EQ (presetName(), "Init (Clean)") << "closing the list loads nothing";

    clickAt (tapeCard);
    EXPECT_TRUE (eventually ([&] { return ! boxOutlined(); }));
    pressKey ("Down");
    pumpMessagesFor (200);
    EXPECT_EQ (presetName(), "Init (Clean)") << "the keys left the box with the focus";
}

TEST_P (EditorFocus, AClickElsewhereCancelsNaming)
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

TEST_P (EditorFocus, DeleteConfirmsOnlyThePresetItAskedFor)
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

TEST_P (EditorFocus, ARestoredStateShowsItsPresetAndAppliesNothing)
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
    ASSERT_TRUE (eventually ([&] { return ! sameLook (showingIt, screenshot(), inShot (presetText)); }));

    plugin->getInstance().setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_TRUE (eventually ([&] { return sameLook (showingIt, screenshot(), inShot (presetText)); }))
        << "the box shows the restored preset";
    pumpMessagesFor (300);
    EXPECT_EQ (presetName(), "Uplifting Lead Glue");
    EXPECT_FLOAT_EQ (plain ("drive"), 12.0f) << "the restored values stay; the preset is not applied over them";
}

INSTANTIATE_TEST_SUITE_P (HostScale, EditorFocus, ::testing::Values (1.0f, 2.0f), scaleName);

} // namespace
} // namespace emberline::windowtest
