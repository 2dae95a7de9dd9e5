/*
 * Drives the preset bar without a window, over a real processor whose presets live in a temporary
 * folder. Clicks and keys go through the message loop, while the window's timer is replaced by
 * explicit ticks, so the countdowns behind the SAVED!, SURE? and USER ONLY captions can be stepped
 * exactly. The tests compare three views that should agree: the combo box, the preset manager's
 * current name and the files on disk. Presets saved or renamed directly through the manager reach
 * the box only after refreshPresetList, whereas a restored state is picked up by the next tick.
 */
#include "editor/PresetBar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/TempPresetFolder.h"

namespace
{
// Doubles as the index of the first user item in the box, since the factory items come first.
constexpr int factoryCount = 58;

// Counts what reaches the host from one parameter: value changes and gestures.
struct ParameterWatch : juce::AudioProcessorParameter::Listener
{
    explicit ParameterWatch (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    // The parameter keeps a plain pointer to this listener, so it has to be removed before the
    // watch is gone.
    ~ParameterWatch() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override { ++gestures; }

    juce::AudioProcessorParameter& parameter;
    // Callbacks arrive on whichever thread changes the parameter, and one test restores a state
    // from a second thread, so the counters are atomic.
    std::atomic<int> changes { 0 }, gestures { 0 };
};

int totalChanges (const std::vector<std::unique_ptr<ParameterWatch>>& watches)
{
    int total = 0;

    for (const auto& watch : watches)
        total += watch->changes;

    return total;
}

// The bar on its own, over a fresh processor's presets, in the rectangle the window gives it.
class PresetBarTest : public ::testing::Test
{
public:
    PresetBarTest() { bar->setBounds (0, 0, 952, 32); }

    ~PresetBarTest() override
    {
        // The bar goes first and the message loop runs afterwards, so messages still queued are
        // delivered while the processor and its folder exist.
        bar.reset();
        emberline::test::pumpMessages();
    }

    juce::ComboBox& box() { return bar->getPresetBox(); }
    juce::TextEditor& nameEditor() { return bar->getPresetNameEditor(); }
    juce::TextButton& saveButton() { return bar->getSavePresetButton(); }
    juce::TextButton& deleteButton() { return bar->getDeletePresetButton(); }

    // Returns the parameter's plain value, such as 16 for drive, not its normalised 0..1 form. The
    // id must exist, because an unknown one gives a null pointer that is dereferenced here.
    float plain (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }
    juce::File presetFolder() const { return processor.presetManager.presetDirectory; }

    juce::String presetName() const { return processor.presetManager.currentPresetName(); }
    void setPresetName (const juce::String& name) { processor.presetManager.setPresetName (name); }

    // The window's timer, one tick at a time.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            bar->tick();
    }

    // A user file holding the current parameters with drive at the given value.
    void saveUser (const juce::String& name, float drive = 5.5f)
    {
        // Drive keeps this value after the save and the saved preset becomes the current one, so
        // the order of several saves matters. A failed ASSERT leaves only this helper, not the
        // test that called it.
        processor.presetManager.setParameterValue ("drive", drive);
        ASSERT_TRUE (processor.presetManager.saveUserPreset (name));
    }

    juce::File userFile (const juce::String& name) const { return presetFolder().getChildFile (name + ".hxsat"); }

    // As the user does it: the click message goes through the message loop.
    void click (juce::Button& button)
    {
        button.triggerClick();
        emberline::test::pumpMessages();
    }

    void choose (const juce::String& text)
    {
        // Searches from the end, so when a user preset carries a factory name the user item is the
        // one chosen.
        for (int i = box().getNumItems(); --i >= 0;)
        {
            if (box().getItemText (i) == text)
            {
                // The synchronous notification runs the bar's handler before this returns, so a
                // caller can check the result at once. ComboBox sends nothing when the item is
                // already selected.
                box().setSelectedItemIndex (i, juce::sendNotificationSync);
                return;
            }
        }

        FAIL() << "no item " << text;
    }

    // SAVE, a name, then OK, as the user does it.
    void saveFromTheBar (const juce::String& name)
    {
        // The same button has two roles: the first click opens the name editor, and the second,
        // with the caption OK, commits the name.
        click (saveButton());
        nameEditor().setText (name, false);
        click (saveButton());
    }

    void press (const juce::KeyPress& key)
    {
        // The key goes straight to the editor, so the test needs neither a window nor real
        // keyboard focus.
        nameEditor().keyPressed (key);
        emberline::test::pumpMessages();
    }

    std::vector<juce::String> headings()
    {
        // Collects the section headers and separators in menu order, with "--" for a separator,
        // and skips the presets themselves.
        std::vector<juce::String> found;

        for (juce::PopupMenu::MenuItemIterator it (*box().getRootMenu()); it.next();)
        {
            const auto& item = it.getItem();

            if (item.isSectionHeader)
                found.push_back (item.text);
            else if (item.isSeparator)
                found.push_back ("--");
        }

        return found;
    }

    // The declaration order matters: the folder exists before the processor is built, and the bar,
    // which works on the processor's preset manager, is created last.
    TempPresetFolder temp;
    SaturatorProcessor processor;
    std::unique_ptr<PresetBar> bar = std::make_unique<PresetBar> (processor.presetManager);
};

TEST_F (PresetBarTest, CaptionsAndTooltipsKeepTheirText)
{
    struct Case
    {
        juce::String actual, expected;
    };
    const Case cases[] = {
        { bar->getPrevPresetButton().getButtonText(), "<" },
        { bar->getNextPresetButton().getButtonText(), ">" },
        { saveButton().getButtonText(), "SAVE" },
        { deleteButton().getButtonText(), "DELETE" },
        { box().getTextWhenNothingSelected(), "Custom" },
        { nameEditor().getTextToShowWhenEmpty(), "Preset name..." },
        { box().getTooltip(), "Presets de fabrica y de usuario" },
        { bar->getPrevPresetButton().getTooltip(), "Preset anterior" },
        { bar->getNextPresetButton().getTooltip(), "Preset siguiente" },
        { saveButton().getTooltip(), "Guardar preset de usuario" },
        { deleteButton().getTooltip(), "Borrar preset de usuario" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.actual, c.expected);
}

// The bar lays itself out in whatever rectangle it is given, the box between the buttons.
TEST_F (PresetBarTest, LaysOutItsControlsInItsOwnRectangle)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        int width;
        R prev, box, next, save, del;
    };
    // The buttons and gaps are fixed and take 34 + 6 + 6 + 34 + 12 + 72 + 6 + 92 = 262 px; the box
    // gets the rest, 952 - 262 = 690 or 400 - 262 = 138.
    const Case cases[] = {
        { 952, { 0, 0, 34, 32 }, { 40, 0, 690, 32 }, { 736, 0, 34, 32 }, { 782, 0, 72, 32 }, { 860, 0, 92, 32 } },
        { 400, { 0, 0, 34, 32 }, { 40, 0, 138, 32 }, { 184, 0, 34, 32 }, { 230, 0, 72, 32 }, { 308, 0, 92, 32 } },
    };

    for (const auto& c : cases)
    {
        // The offset must not show up in the expected rectangles, since child bounds are relative
        // to the bar.
        bar->setBounds (500, 300, c.width, 32);
        EXPECT_EQ (bar->getPrevPresetButton().getBounds(), c.prev) << c.width;
        EXPECT_EQ (box().getBounds(), c.box) << c.width;
        // The editor shares the box's rectangle because it covers the box while a preset is being
        // named.
        EXPECT_EQ (nameEditor().getBounds(), c.box) << c.width;
        EXPECT_EQ (bar->getNextPresetButton().getBounds(), c.next) << c.width;
        EXPECT_EQ (saveButton().getBounds(), c.save) << c.width;
        EXPECT_EQ (deleteButton().getBounds(), c.del) << c.width;
    }

    // Clicks between the controls fall through to the window.
    bool self = true, children = false;
    // Both flags start at the opposite of the expected result, so the check fails if the call
    // leaves them untouched.
    bar->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
}

TEST_F (PresetBarTest, FreshWindowShowsInitAndOnlyTheFactorySection)
{
    EXPECT_EQ (box().getNumItems(), factoryCount);
    EXPECT_EQ (box().getText(), "Init (Clean)");
    // Factory ids are the item index plus 1, because ComboBox reserves id 0 for no selection.
    EXPECT_EQ (box().getSelectedId(), 1);
    EXPECT_EQ (box().getItemText (factoryCount - 1), "Vocal Warmth");
    EXPECT_EQ (box().getItemId (factoryCount - 1), 58);
    EXPECT_EQ (headings(), (std::vector<juce::String> { "FACTORY" }));
}

TEST_F (PresetBarTest, UserPresetsFollowInNaturalOrder)
{
    // Saved out of order and in mixed case. Natural order ignores case and compares digits as
    // numbers, so B2 comes before b10, where plain text order would put b10 first.
    for (auto* name : { "b10", "B2", "a" })
        saveUser (name);

    // Saving would add " (User)"; a file can still carry a factory name.
    ASSERT_TRUE (userFile ("a").copyFileTo (userFile ("Fat Sub")));

    bar->refreshPresetList();

    EXPECT_EQ (headings(), (std::vector<juce::String> { "FACTORY", "--", "USER" }));
    ASSERT_EQ (box().getNumItems(), factoryCount + 4);

    const char* expected[] = { "a", "B2", "b10", "Fat Sub" };

    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (box().getItemText (factoryCount + j), expected[j]);
        // User ids start at 1001, well above the factory ids, so an id alone tells which section
        // an item belongs to.
        EXPECT_EQ (box().getItemId (factoryCount + j), 1001 + j);
    }

    // The last save is current; a user file with a factory name marks the factory item.
    setPresetName ("Fat Sub");
    bar->refreshPresetList();
    EXPECT_EQ (box().getText(), "Fat Sub");
    // The name occurs twice in the list, so the text cannot tell the two items apart and the id
    // has to.
    EXPECT_LE (box().getSelectedId(), 1000) << "the factory item, not the user file";
}

TEST_F (PresetBarTest, NothingSelectedShowsCustom)
{
    // "Init" is only the beginning of "Init (Clean)", so this also shows that names are matched
    // whole.
    for (const juce::String& name : { "Gone", "", "Init" })
    {
        setPresetName (name);
        bar->refreshPresetList();
        EXPECT_EQ (box().getSelectedId(), 0) << "presetName \"" << name << "\"";
        // "Custom" is the box's placeholder for an empty selection, not an item, so getText
        // returns an empty string.
        EXPECT_EQ (box().getText(), "");
    }

    processor.presetManager.restorePresetName (std::nullopt); // a restored state without a name
    bar->refreshPresetList();
    EXPECT_EQ (box().getSelectedId(), 0);
}

TEST_F (PresetBarTest, SelectingAnItemAppliesIt)
{
    saveUser ("Warm Bus", 12.0f);
    bar->refreshPresetList();

    // This moves drive to 16, so the 12 read after the next choice can only come from the saved
    // file.
    choose ("Fat Sub");
    EXPECT_EQ (presetName(), "Fat Sub");
    EXPECT_EQ (plain ("drive"), 16.0f);
    EXPECT_EQ (plain ("type"), 2.0f);

    choose ("Warm Bus");
    EXPECT_EQ (presetName(), "Warm Bus");
    EXPECT_EQ (plain ("drive"), 12.0f);
}

struct Step
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* label;
    std::vector<const char*> users;
    const char* current; // "presetName" before the click
    // Only the sign is used: negative clicks the previous button, anything else the next one.
    int delta;
    const char* selected; // the item applied
};

class PresetStepping : public PresetBarTest, public ::testing::WithParamInterface<Step>
{
};

TEST_P (PresetStepping, MovesWithWrapAroundAndApplies)
{
    const auto& step = GetParam();

    for (auto* name : step.users)
        saveUser (name, 21.0f);

    // Only changes the name. The refresh then selects the matching item, or none, without applying
    // it.
    setPresetName (step.current);
    bar->refreshPresetList();
    // The saves left drive at 21, so without this the check at the end would pass even if the step
    // applied nothing.
    processor.presetManager.setParameterValue ("drive", 3.0f);

    click (step.delta < 0 ? bar->getPrevPresetButton() : bar->getNextPresetButton());

    EXPECT_EQ (box().getText(), step.selected);
    EXPECT_EQ (presetName(), step.selected) << "the item is applied, not only shown";

    // Wrapping one side in juce::String compares the text; comparing two const char* would compare
    // their addresses.
    const auto isUser = std::find_if (step.users.begin(), step.users.end(),
                                      [&] (const char* n) { return juce::String (n) == step.selected; })
                        != step.users.end();

    if (isUser)
        EXPECT_EQ (plain ("drive"), 21.0f);
}

// With users Zed and Alpha the list is 58 factory items, then Alpha and Zed, whatever order they
// were saved in. A step past either end wraps around the whole list, not around one section.
// "Gone" matches no item, so there is no position to step from: next gives the first item and
// previous the last.
INSTANTIATE_TEST_SUITE_P (
    PresetBarTest, PresetStepping,
    ::testing::Values (Step { "NextFromInit", {}, "Init (Clean)", +1, "Uplifting Lead Glue" },
                       Step { "PrevFromInitWrapsToLastFactory", {}, "Init (Clean)", -1, "Vocal Warmth" },
                       Step { "NextFromLastFactoryWraps", {}, "Vocal Warmth", +1, "Init (Clean)" },
                       Step { "NextFromLastFactoryCrossesToUsers", { "Zed", "Alpha" }, "Vocal Warmth", +1, "Alpha" },
                       Step { "PrevFromFirstUserCrossesBack", { "Zed", "Alpha" }, "Alpha", -1, "Vocal Warmth" },
                       Step { "NextFromLastUserWraps", { "Zed", "Alpha" }, "Zed", +1, "Init (Clean)" },
                       Step { "PrevFromInitWrapsToLastUser", { "Zed", "Alpha" }, "Init (Clean)", -1, "Zed" },
                       Step { "NextFromCustomGivesInit", { "Zed" }, "Gone", +1, "Init (Clean)" },
                       Step { "PrevFromCustomGivesLastItem", { "Zed" }, "Gone", -1, "Zed" },
                       Step { "PrevFromCustomWithoutUsers", {}, "Gone", -1, "Vocal Warmth" }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST_F (PresetBarTest, SaveProposesMyPresetOrTheCurrentUserName)
{
    click (saveButton());

    EXPECT_TRUE (nameEditor().isVisible());
    EXPECT_EQ (nameEditor().getText(), "My Preset");
    EXPECT_EQ (nameEditor().getBounds(), box().getBounds());
    EXPECT_EQ (saveButton().getButtonText(), "OK");
    // "My Preset" has 9 characters, so the range covers the whole name and the first key typed
    // replaces it.
    EXPECT_EQ (nameEditor().getHighlightedRegion(), juce::Range<int> (0, 9)) << "all text selected";

    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (nameEditor().isVisible());
    EXPECT_EQ (saveButton().getButtonText(), "SAVE");

    saveUser ("Night Drive");
    bar->refreshPresetList();
    click (saveButton());
    EXPECT_EQ (nameEditor().getText(), "Night Drive");

    // Confirming without editing replaces that file.
    processor.presetManager.setParameterValue ("drive", 9.0f);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    // One user item, not two, shows that the file was overwritten rather than joined by a second
    // one.
    EXPECT_EQ (box().getNumItems(), factoryCount + 1);
    EXPECT_EQ (presetName(), "Night Drive");

    // Choosing the item that is already selected would send no notification, so another preset
    // goes first. Coming back then loads the file, and drive 9 proves that the second save reached
    // it.
    choose ("Fat Sub");
    choose ("Night Drive");
    EXPECT_EQ (plain ("drive"), 9.0f);
}

TEST_F (PresetBarTest, ReturnAndOkBothCommitAndSavedStaysThirtyTicks)
{
    struct Way
    {
        const char* label;
        std::function<void (PresetBarTest&)> commit;
    };
    const Way ways[] = {
        { "Return", [] (PresetBarTest& t) { t.press (juce::KeyPress (juce::KeyPress::returnKey)); } },
        { "OK", [] (PresetBarTest& t) { t.click (t.saveButton()); } },
    };

    for (const auto& way : ways)
    {
        const auto name = juce::String ("Saved by ") + way.label;

        click (saveButton());
        nameEditor().setText (name, false);
        way.commit (*this);

        EXPECT_FALSE (nameEditor().isVisible()) << way.label;
        EXPECT_TRUE (userFile (name).existsAsFile()) << way.label;
        EXPECT_EQ (presetName(), name);
        EXPECT_EQ (box().getText(), name) << "the new item is selected";
        EXPECT_GT (box().getSelectedId(), 1000);
        EXPECT_EQ (saveButton().getButtonText(), "SAVED!");
        EXPECT_EQ (bar->getSaveFeedbackCountdown(), 30);

        // The name editor's focus loss reaches its handler after the commit.
        nameEditor().onFocusLost();
        // Treating this focus loss as a cancel would put the caption back to SAVE and cut the
        // feedback short.
        EXPECT_EQ (saveButton().getButtonText(), "SAVED!") << way.label;

        // After 29 ticks the countdown stands at 1, so the caption must still be there; the next
        // tick takes it to 0 and restores SAVE.
        tick (29);
        EXPECT_EQ (saveButton().getButtonText(), "SAVED!");
        tick();
        EXPECT_EQ (saveButton().getButtonText(), "SAVE");
        EXPECT_EQ (bar->getSaveFeedbackCountdown(), 0);
    }
}

TEST_F (PresetBarTest, NothingWrittenClosesTheEditorQuietly)
{
    click (saveButton());
    // Spaces and characters unfit for a file name leave no usable name, so no file may be written
    // and the current preset stays as it was.
    nameEditor().setText ("  /:  ", false);
    click (saveButton());

    EXPECT_FALSE (nameEditor().isVisible());
    EXPECT_EQ (saveButton().getButtonText(), "SAVE");
    EXPECT_EQ (bar->getSaveFeedbackCountdown(), 0);
    EXPECT_EQ (presetName(), "Init (Clean)");
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 0);

    // A folder that went away makes the save fail the same way.
    ASSERT_TRUE (presetFolder().deleteRecursively());
    click (saveButton());
    nameEditor().setText ("Lost", false);
    press (juce::KeyPress (juce::KeyPress::returnKey));

    // The name is valid this time, so the failure comes from writing the file: no SAVED! appears
    // and the current preset is unchanged.
    EXPECT_EQ (saveButton().getButtonText(), "SAVE");
    EXPECT_EQ (presetName(), "Init (Clean)");
    EXPECT_EQ (box().getText(), "Init (Clean)");
}

TEST_F (PresetBarTest, FocusLossOrEscapeCancelsNaming)
{
    click (saveButton());
    // The handler is called directly because the editor has no window here in which to win or lose
    // real focus.
    nameEditor().onFocusLost();

    EXPECT_FALSE (nameEditor().isVisible());
    EXPECT_EQ (saveButton().getButtonText(), "SAVE");
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}

TEST_F (PresetBarTest, NameIsAtMostFortyCharacters)
{
    click (saveButton());
    // Selecting everything makes the insertion replace the proposed name, so the 40 characters
    // counted are the inserted ones.
    nameEditor().selectAll();
    nameEditor().insertTextAtCaret (juce::String::repeatedString ("x", 50));
    EXPECT_EQ (nameEditor().getText().length(), 40);

    nameEditor().setText ({}, false);
    // insertTextAtCaret applies the editor's input restrictions as typing does. These characters
    // pass it; unusable ones are dealt with on saving.
    nameEditor().insertTextAtCaret (":*?");
    EXPECT_EQ (nameEditor().getText(), ":*?") << "any character may be typed";
}

TEST_F (PresetBarTest, ButtonsLeaveTheKeyboardFocusAlone)
{
    // Losing focus cancels naming, so an OK button that took the focus on a click would close the
    // editor before the name could be saved.
    for (auto* b : { &bar->getPrevPresetButton(), &bar->getNextPresetButton(), &saveButton(), &deleteButton() })
    {
        EXPECT_FALSE (b->getWantsKeyboardFocus()) << b->getButtonText();
        EXPECT_FALSE (b->getMouseClickGrabsKeyboardFocus()) << b->getButtonText();
    }
}

TEST_F (PresetBarTest, DeleteRefusesFactoryPresets)
{
    // "Init (Clean)" is current at this point, and being a factory preset it is refused without
    // arming.
    click (deleteButton());

    EXPECT_EQ (deleteButton().getButtonText(), "USER ONLY");
    EXPECT_FALSE (bar->isDeleteArmed());
    EXPECT_EQ (bar->getDeleteCountdown(), 45);

    tick (20);
    // After 20 ticks 25 remain, and this click sets the countdown back to 45 instead of letting it
    // run on.
    click (deleteButton());
    EXPECT_EQ (bar->getDeleteCountdown(), 45) << "the countdown restarts";

    tick (44);
    EXPECT_EQ (deleteButton().getButtonText(), "USER ONLY");
    tick();
    EXPECT_EQ (deleteButton().getButtonText(), "DELETE");
    EXPECT_EQ (bar->getDeleteCountdown(), 0);
    EXPECT_EQ (presetName(), "Init (Clean)");
}

TEST_F (PresetBarTest, DeleteNeedsASecondClickWithinThreeSeconds)
{
    saveUser ("Keeper", 7.0f);
    bar->refreshPresetList();

    click (deleteButton());
    EXPECT_EQ (deleteButton().getButtonText(), "SURE?");
    EXPECT_TRUE (bar->isDeleteArmed());
    EXPECT_EQ (bar->getDeleteCountdown(), 90);

    // Leaves one tick on the countdown, so the button is still armed. The 90th tick disarms it,
    // and running out must not delete the file.
    tick (89);
    EXPECT_TRUE (bar->isDeleteArmed());
    EXPECT_EQ (deleteButton().getButtonText(), "SURE?");
    tick();
    EXPECT_FALSE (bar->isDeleteArmed());
    EXPECT_EQ (deleteButton().getButtonText(), "DELETE");
    EXPECT_TRUE (userFile ("Keeper").existsAsFile());

    click (deleteButton());
    // The second click comes with one tick left, the latest moment at which it still confirms.
    tick (89);
    click (deleteButton());

    EXPECT_FALSE (userFile ("Keeper").existsAsFile());
    // With the file gone the manager's name becomes "Custom". No item carries that name here, so
    // the box has no selection.
    EXPECT_EQ (presetName(), "Custom");
    EXPECT_EQ (box().getSelectedId(), 0);
    EXPECT_EQ (box().getNumItems(), factoryCount);
    EXPECT_EQ (deleteButton().getButtonText(), "DELETE");
    EXPECT_FALSE (bar->isDeleteArmed());
    EXPECT_EQ (bar->getDeleteCountdown(), 0);
    EXPECT_EQ (plain ("drive"), 7.0f) << "the parameters keep the deleted preset's values";
}

// A confirmation belongs to the preset it was asked for: whatever makes another preset
// current takes it back, and the next click asks again (or refuses a factory preset).
TEST_F (PresetBarTest, AnyChangeOfTheCurrentPresetDisarmsTheDelete)
{
    // Filled anew in each pass of the loop below. The lambda captures it by reference and so
    // restores the state of the current pass.
    juce::MemoryBlock secondState; // saved while "Second" is current

    struct Change
    {
        const char* label;
        std::function<void (PresetBarTest&)> make;
        const char* nextCaption; // after the next click on DELETE
    };
    // The last field depends on which preset the change makes current: a user preset is asked
    // about again, a factory one is refused. Stepping goes from "First" to the next user item,
    // "Second".
    const Change changes[] = {
        { "step", [] (PresetBarTest& t) { t.click (t.bar->getNextPresetButton()); }, "SURE?" },
        { "choose a user preset", [] (PresetBarTest& t) { t.choose ("Second"); }, "SURE?" },
        { "choose a factory preset", [] (PresetBarTest& t) { t.choose ("Fat Sub"); }, "USER ONLY" },
        { "save", [] (PresetBarTest& t) { t.saveFromTheBar ("Third"); }, "SURE?" },
        { "restore a state",
          [&secondState] (PresetBarTest& t) {
              t.processor.setStateInformation (secondState.getData(), (int) secondState.getSize());
              // Restoring a state does not touch the bar directly; the tick is where it notices
              // the new name and disarms.
              t.tick();
          },
          "SURE?" },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.label);
        // The order matters: the state is captured while "Second" is current, and saving "First"
        // afterwards makes that the preset the delete is armed for.
        saveUser ("Second");
        processor.getStateInformation (secondState);
        saveUser ("First");
        bar->refreshPresetList();
        const auto before = presetName();

        click (deleteButton());
        ASSERT_TRUE (bar->isDeleteArmed()) << "armed for " << before;

        change.make (*this);
        ASSERT_NE (presetName(), before) << "another preset is current";
        EXPECT_FALSE (bar->isDeleteArmed());
        EXPECT_EQ (deleteButton().getButtonText(), "DELETE");
        EXPECT_EQ (bar->getDeleteCountdown(), 0);

        click (deleteButton());
        EXPECT_EQ (deleteButton().getButtonText(), change.nextCaption);

        // Each preset has been asked about at most once since the last change, so neither file may
        // be gone.
        EXPECT_TRUE (userFile ("First").existsAsFile()) << "never confirmed";
        EXPECT_TRUE (userFile ("Second").existsAsFile()) << "never confirmed";

        // Returns the folder to the same content for the next change. "Third" exists only after
        // the save case, and deleting a file that is not there does no harm.
        for (auto* name : { "First", "Second", "Third" })
            userFile (name).deleteFile();

        // Runs out whichever countdown the last click started, so the next pass begins with DELETE
        // and nothing armed.
        tick (PresetBar::deleteConfirmTicks);
    }
}

TEST_F (PresetBarTest, ConfirmedDeleteTakesThePresetItAskedFor)
{
    saveUser ("First");
    saveUser ("Second");
    bar->refreshPresetList();
    choose ("First");

    // This click arms for "First", and the choice after it takes that back. The next click
    // therefore only arms for "Second", and the one after it confirms.
    click (deleteButton());
    choose ("Second");
    click (deleteButton());
    click (deleteButton());

    EXPECT_TRUE (userFile ("First").existsAsFile());
    EXPECT_FALSE (userFile ("Second").existsAsFile());

    // Armed, and the file vanishes before the second click.
    choose ("First");
    click (deleteButton());
    ASSERT_TRUE (userFile ("First").deleteFile());
    click (deleteButton());
    // With its file gone the preset no longer counts as a user preset, so the confirming click
    // ends in the same refusal, and the same 45 ticks, as for a factory preset.
    EXPECT_EQ (deleteButton().getButtonText(), "USER ONLY");
    EXPECT_EQ (bar->getDeleteCountdown(), 45);
}

// A host's undo, its preset menu or a duplicated track restore a state while the window
// is open: the box shows the restored preset's name at the next tick and applies nothing.
TEST_F (PresetBarTest, TheBoxFollowsARestoredStateWithoutApplyingIt)
{
    processor.presetManager.applyFactory (4);
    const auto restoredName = presetName();
    // Moves drive away from the factory preset's own value, so restoring the state can be told
    // apart from applying the preset of that name.
    processor.presetManager.setParameterValue ("drive", 1.5f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    choose ("Fat Sub");
    ASSERT_EQ (box().getText(), "Fat Sub");

    // Attached after the last choice, so the counts cover only the restore and what follows it.
    std::vector<std::unique_ptr<ParameterWatch>> watches;

    for (auto* p : processor.getParameters())
        watches.push_back (std::make_unique<ParameterWatch> (*p));

    // From a thread of the host's own: the box follows on the message thread.
    std::thread host ([&] { processor.setStateInformation (state.getData(), (int) state.getSize()); });
    host.join();
    // The restore itself changes parameters, so this total is the baseline that the tick must not
    // raise.
    const auto changesByRestore = totalChanges (watches);

    EXPECT_EQ (box().getText(), "Fat Sub") << "nothing before the tick";
    tick();

    EXPECT_EQ (box().getText(), restoredName);
    EXPECT_EQ (presetName(), restoredName);
    EXPECT_EQ (plain ("drive"), 1.5f) << "the restored value, not the preset's";
    EXPECT_EQ (totalChanges (watches), changesByRestore) << "the bar set no parameter";

    for (const auto& watch : watches)
        EXPECT_EQ (watch->gestures, 0) << "no gesture reached the host";

    // A restored name that no item carries shows "Custom".
    processor.presetManager.setPresetName ("Gone");
    processor.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    tick();
    // The manager's name is "Gone" and no item has it, so the selection is cleared instead of
    // staying on the previous preset.
    EXPECT_EQ (box().getSelectedId(), 0);
}

TEST_F (PresetBarTest, AfterDeleteAUserPresetNamedCustomIsShownNotApplied)
{
    // "Doomed" is saved last, so it is current and drive stands at 11. Deleting it sets the name
    // to "Custom", which here matches a real user item: the box selects that item, but drive must
    // stay at 11 and not become 4.
    saveUser ("Custom", 4.0f);
    saveUser ("Doomed", 11.0f);
    bar->refreshPresetList();

    // The first click arms the delete and the second confirms it.
    click (deleteButton());
    click (deleteButton());

    EXPECT_EQ (box().getText(), "Custom");
    EXPECT_EQ (plain ("drive"), 11.0f);
}
} // namespace
