#include "editor/EditorTestSupport.h"

namespace
{
constexpr int factoryCount = 58;

class PresetBar : public EditorTest
{
public:
    juce::ComboBox& box() { return editor->getPresetBox(); }
    juce::TextEditor& nameEditor() { return editor->getPresetNameEditor(); }
    juce::TextButton& saveButton() { return editor->getSavePresetButton(); }
    juce::TextButton& deleteButton() { return editor->getDeletePresetButton(); }

    juce::String presetName() const { return processor.presetManager.currentPresetName(); }
    void setPresetName (const juce::String& name) { processor.presetManager.setPresetName (name); }

    // A user file holding the current parameters with drive at the given value.
    void saveUser (const juce::String& name, float drive = 5.5f)
    {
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
        for (int i = box().getNumItems(); --i >= 0;)
        {
            if (box().getItemText (i) == text)
            {
                box().setSelectedItemIndex (i, juce::sendNotificationSync);
                return;
            }
        }

        FAIL() << "no item " << text;
    }

    void press (const juce::KeyPress& key)
    {
        nameEditor().keyPressed (key);
        emberline::test::pumpMessages();
    }

    std::vector<juce::String> headings()
    {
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
};

TEST_F (PresetBar, FreshWindowShowsInitAndOnlyTheFactorySection)
{
    EXPECT_EQ (box().getNumItems(), factoryCount);
    EXPECT_EQ (box().getText(), "Init (Clean)");
    EXPECT_EQ (box().getSelectedId(), 1);
    EXPECT_EQ (box().getItemText (factoryCount - 1), "Vocal Warmth");
    EXPECT_EQ (box().getItemId (factoryCount - 1), 58);
    EXPECT_EQ (headings(), (std::vector<juce::String> { "FACTORY" }));
}

TEST_F (PresetBar, UserPresetsFollowInNaturalOrder)
{
    for (auto* name : { "b10", "B2", "a" })
        saveUser (name);

    // Saving would add " (User)"; a file can still carry a factory name.
    ASSERT_TRUE (userFile ("a").copyFileTo (userFile ("Fat Sub")));

    editor->refreshPresetList();

    EXPECT_EQ (headings(), (std::vector<juce::String> { "FACTORY", "--", "USER" }));
    ASSERT_EQ (box().getNumItems(), factoryCount + 4);

    const char* expected[] = { "a", "B2", "b10", "Fat Sub" };

    for (int j = 0; j < 4; ++j)
    {
        EXPECT_EQ (box().getItemText (factoryCount + j), expected[j]);
        EXPECT_EQ (box().getItemId (factoryCount + j), 1001 + j);
    }

    // The last save is current; a user file with a factory name marks the factory item.
    setPresetName ("Fat Sub");
    editor->refreshPresetList();
    EXPECT_EQ (box().getText(), "Fat Sub");
    EXPECT_LE (box().getSelectedId(), 1000) << "the factory item, not the user file";
}

TEST_F (PresetBar, NothingSelectedShowsCustom)
{
    for (const juce::String& name : { "Gone", "", "Init" })
    {
        setPresetName (name);
        editor->refreshPresetList();
        EXPECT_EQ (box().getSelectedId(), 0) << "presetName \"" << name << "\"";
        EXPECT_EQ (box().getText(), "");
    }

    juce::ValueTree withoutName ("PARAMS");
    processor.presetManager.takePresetName (withoutName); // a restored state without a name
    editor->refreshPresetList();
    EXPECT_EQ (box().getSelectedId(), 0);
}

TEST_F (PresetBar, SelectingAnItemAppliesIt)
{
    saveUser ("Warm Bus", 12.0f);
    editor->refreshPresetList();

    choose ("Fat Sub");
    EXPECT_EQ (presetName(), "Fat Sub");
    EXPECT_EQ (plain ("drive"), 16.0f);
    EXPECT_EQ (plain ("type"), 2.0f);
    EXPECT_TRUE (editor->getTypeCard (2).selected);

    choose ("Warm Bus");
    EXPECT_EQ (presetName(), "Warm Bus");
    EXPECT_EQ (plain ("drive"), 12.0f);
}

struct Step
{
    const char* label;
    std::vector<const char*> users;
    const char* current; // "presetName" before the click
    int delta;
    const char* selected; // the item applied
};

class PresetStepping : public PresetBar, public ::testing::WithParamInterface<Step>
{
};

TEST_P (PresetStepping, MovesWithWrapAroundAndApplies)
{
    const auto& step = GetParam();

    for (auto* name : step.users)
        saveUser (name, 21.0f);

    setPresetName (step.current);
    editor->refreshPresetList();
    processor.presetManager.setParameterValue ("drive", 3.0f);

    click (step.delta < 0 ? editor->getPrevPresetButton() : editor->getNextPresetButton());

    EXPECT_EQ (box().getText(), step.selected);
    EXPECT_EQ (presetName(), step.selected) << "the item is applied, not only shown";

    const auto isUser = std::find_if (step.users.begin(), step.users.end(),
                                      [&] (const char* n) { return juce::String (n) == step.selected; })
                        != step.users.end();

    if (isUser)
        EXPECT_EQ (plain ("drive"), 21.0f);
}

INSTANTIATE_TEST_SUITE_P (
    PresetBar, PresetStepping,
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

TEST_F (PresetBar, SaveProposesMyPresetOrTheCurrentUserName)
{
    click (saveButton());

    EXPECT_TRUE (nameEditor().isVisible());
    EXPECT_EQ (nameEditor().getText(), "My Preset");
    EXPECT_EQ (nameEditor().getBounds(), box().getBounds());
    EXPECT_EQ (saveButton().getButtonText(), "OK");
    EXPECT_EQ (nameEditor().getHighlightedRegion(), juce::Range<int> (0, 9)) << "all text selected";

    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (nameEditor().isVisible());
    EXPECT_EQ (saveButton().getButtonText(), "SAVE");

    saveUser ("Night Drive");
    editor->refreshPresetList();
    click (saveButton());
    EXPECT_EQ (nameEditor().getText(), "Night Drive");

    // Confirming without editing replaces that file.
    processor.presetManager.setParameterValue ("drive", 9.0f);
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (box().getNumItems(), factoryCount + 1);
    EXPECT_EQ (presetName(), "Night Drive");

    choose ("Fat Sub");
    choose ("Night Drive");
    EXPECT_EQ (plain ("drive"), 9.0f);
}

TEST_F (PresetBar, ReturnAndOkBothCommitAndSavedStaysThirtyTicks)
{
    struct Way
    {
        const char* label;
        std::function<void (PresetBar&)> commit;
    };
    const Way ways[] = {
        { "Return", [] (PresetBar& t) { t.press (juce::KeyPress (juce::KeyPress::returnKey)); } },
        { "OK", [] (PresetBar& t) { t.click (t.saveButton()); } },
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
        EXPECT_EQ (editor->getSaveFeedbackCountdown(), 30);

        // The name editor's focus loss reaches its handler after the commit.
        nameEditor().onFocusLost();
        EXPECT_EQ (saveButton().getButtonText(), "SAVED!") << way.label;

        tick (29);
        EXPECT_EQ (saveButton().getButtonText(), "SAVED!");
        tick();
        EXPECT_EQ (saveButton().getButtonText(), "SAVE");
        EXPECT_EQ (editor->getSaveFeedbackCountdown(), 0);
    }
}

TEST_F (PresetBar, NothingWrittenClosesTheEditorQuietly)
{
    click (saveButton());
    nameEditor().setText ("  /:  ", false);
    click (saveButton());

    EXPECT_FALSE (nameEditor().isVisible());
    EXPECT_EQ (saveButton().getButtonText(), "SAVE");
    EXPECT_EQ (editor->getSaveFeedbackCountdown(), 0);
    EXPECT_EQ (presetName(), "Init (Clean)");
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 0);

    // A folder that went away makes the save fail the same way.
    ASSERT_TRUE (presetFolder().deleteRecursively());
    click (saveButton());
    nameEditor().setText ("Lost", false);
    press (juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_EQ (saveButton().getButtonText(), "SAVE");
    EXPECT_EQ (presetName(), "Init (Clean)");
    EXPECT_EQ (box().getText(), "Init (Clean)");
}

TEST_F (PresetBar, FocusLossOrEscapeCancelsNaming)
{
    click (saveButton());
    nameEditor().onFocusLost();

    EXPECT_FALSE (nameEditor().isVisible());
    EXPECT_EQ (saveButton().getButtonText(), "SAVE");
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}

TEST_F (PresetBar, NameIsAtMostFortyCharacters)
{
    click (saveButton());
    nameEditor().selectAll();
    nameEditor().insertTextAtCaret (juce::String::repeatedString ("x", 50));
    EXPECT_EQ (nameEditor().getText().length(), 40);

    nameEditor().setText ({}, false);
    nameEditor().insertTextAtCaret (":*?");
    EXPECT_EQ (nameEditor().getText(), ":*?") << "any character may be typed";
}

TEST_F (PresetBar, ButtonsLeaveTheKeyboardFocusAlone)
{
    for (auto* b : { &editor->getPrevPresetButton(), &editor->getNextPresetButton(), &saveButton(), &deleteButton() })
    {
        EXPECT_FALSE (b->getWantsKeyboardFocus()) << b->getButtonText();
        EXPECT_FALSE (b->getMouseClickGrabsKeyboardFocus()) << b->getButtonText();
    }
}

TEST_F (PresetBar, DeleteRefusesFactoryPresets)
{
    click (deleteButton());

    EXPECT_EQ (deleteButton().getButtonText(), "USER ONLY");
    EXPECT_FALSE (editor->isDeleteArmed());
    EXPECT_EQ (editor->getDeleteCountdown(), 45);

    tick (20);
    click (deleteButton());
    EXPECT_EQ (editor->getDeleteCountdown(), 45) << "the countdown restarts";

    tick (44);
    EXPECT_EQ (deleteButton().getButtonText(), "USER ONLY");
    tick();
    EXPECT_EQ (deleteButton().getButtonText(), "DELETE");
    EXPECT_EQ (editor->getDeleteCountdown(), 0);
    EXPECT_EQ (presetName(), "Init (Clean)");
}

TEST_F (PresetBar, DeleteNeedsASecondClickWithinThreeSeconds)
{
    saveUser ("Keeper", 7.0f);
    editor->refreshPresetList();

    click (deleteButton());
    EXPECT_EQ (deleteButton().getButtonText(), "SURE?");
    EXPECT_TRUE (editor->isDeleteArmed());
    EXPECT_EQ (editor->getDeleteCountdown(), 90);

    tick (89);
    EXPECT_TRUE (editor->isDeleteArmed());
    EXPECT_EQ (deleteButton().getButtonText(), "SURE?");
    tick();
    EXPECT_FALSE (editor->isDeleteArmed());
    EXPECT_EQ (deleteButton().getButtonText(), "DELETE");
    EXPECT_TRUE (userFile ("Keeper").existsAsFile());

    click (deleteButton());
    tick (89);
    click (deleteButton());

    EXPECT_FALSE (userFile ("Keeper").existsAsFile());
    EXPECT_EQ (presetName(), "Custom");
    EXPECT_EQ (box().getSelectedId(), 0);
    EXPECT_EQ (box().getNumItems(), factoryCount);
    EXPECT_EQ (deleteButton().getButtonText(), "DELETE");
    EXPECT_FALSE (editor->isDeleteArmed());
    EXPECT_EQ (editor->getDeleteCountdown(), 0);
    EXPECT_EQ (plain ("drive"), 7.0f) << "the parameters keep the deleted preset's values";
}

TEST_F (PresetBar, ArmedDeleteFollowsTheCurrentPreset)
{
    saveUser ("First");
    saveUser ("Second");
    editor->refreshPresetList();
    choose ("First");

    click (deleteButton());
    choose ("Second");
    click (deleteButton());

    EXPECT_TRUE (userFile ("First").existsAsFile());
    EXPECT_FALSE (userFile ("Second").existsAsFile());

    // Armed on a user preset, then a factory preset is chosen: the second click disarms.
    choose ("First");
    click (deleteButton());
    choose ("Fat Sub");
    click (deleteButton());
    EXPECT_EQ (deleteButton().getButtonText(), "USER ONLY");
    EXPECT_FALSE (editor->isDeleteArmed());
    EXPECT_TRUE (userFile ("First").existsAsFile());

    // Armed, and the file vanishes before the second click.
    choose ("First");
    click (deleteButton());
    ASSERT_TRUE (userFile ("First").deleteFile());
    click (deleteButton());
    EXPECT_EQ (deleteButton().getButtonText(), "USER ONLY");
    EXPECT_EQ (editor->getDeleteCountdown(), 45);
}

TEST_F (PresetBar, AfterDeleteAUserPresetNamedCustomIsShownNotApplied)
{
    saveUser ("Custom", 4.0f);
    saveUser ("Doomed", 11.0f);
    editor->refreshPresetList();

    click (deleteButton());
    click (deleteButton());

    EXPECT_EQ (box().getText(), "Custom");
    EXPECT_EQ (plain ("drive"), 11.0f);
}
} // namespace
