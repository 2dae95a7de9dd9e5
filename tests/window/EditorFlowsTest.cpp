// The window as a user works it: real clicks, drags and keys on the built bundle's
// editor, checked in the host's parameters, in the preset folder and on the screen.

#include "WindowTestSupport.h"

namespace emberline::windowtest
{
namespace
{

// Where the layout puts things, in the editor's coordinates.
const juce::Rectangle<int> cards[] = {
    { 24, 130, 207, 100 }, { 243, 130, 207, 100 }, { 462, 130, 207, 100 }, { 681, 130, 207, 100 }
};
const juce::Rectangle<int> driveKnob { 42, 274, 125, 174 }, driveReadout { 72, 448, 65, 18 };
const juce::Rectangle<int> presetBox { 64, 84, 690, 32 };
const juce::Rectangle<int> presetText = presetBox.reduced (4); // inside the outline, which turns gold with focus
const juce::Rectangle<int> saveButton { 806, 84, 72, 32 }, deleteButton { 884, 84, 92, 32 };
const juce::Rectangle<int> logoButton { 935, 524, 41, 32 };
const juce::Colour goldBright { 0xffffe600 };

// The lit card's border runs along its top edge, 3 px in.
int litBorderPixels (const juce::Image& shot, int card)
{
    const auto c = cards[card];
    return countPixels (shot, { c.getX() + 20, c.getY() + 2, c.getWidth() - 40, 3 }, goldBright, 20);
}

int captionWidth (const juce::Image& shot, juce::Rectangle<int> button)
{
    return lightTextExtent (shot, button.reduced (3)).getLength();
}

class EditorFlows : public WindowTest
{
protected:
    // The value a preset file holds for one parameter; -1 if it has none.
    static float fileValue (const juce::File& file, const juce::String& id)
    {
        if (const auto xml = juce::parseXML (file))
            for (auto* param : xml->getChildIterator())
                if (param->getStringAttribute ("id") == id)
                    return (float) param->getDoubleAttribute ("value");

        return -1.0f;
    }

    bool showsCaption (juce::Rectangle<int> button, std::function<bool (int)> widthMatches)
    {
        return eventually ([&] { return widthMatches (captionWidth (screenshot(), button)); });
    }
};

TEST_F (EditorFlows, ClickOnTheTapeCardMakesTapeTheModel)
{
    movePointerAway();
    ASSERT_EQ (plain ("type"), 0.0f);
    const auto before = screenshot();
    EXPECT_GT (litBorderPixels (before, 0), 100);
    EXPECT_EQ (litBorderPixels (before, 1), 0);

    clickAt (cards[1].getCentreX(), cards[1].getCentreY());

    EXPECT_TRUE (eventually ([&] { return plain ("type") == 1.0f; })) << plain ("type");
    EXPECT_TRUE (eventually ([&] { return litBorderPixels (screenshot(), 1) > 100; }));
    const auto after = screenshot();
    EXPECT_EQ (litBorderPixels (after, 0), 0);
    EXPECT_EQ (litBorderPixels (after, 2), 0);
    EXPECT_EQ (litBorderPixels (after, 3), 0);
}

TEST_F (EditorFlows, DraggingDriveUpRaisesDrive)
{
    movePointerAway();
    ASSERT_EQ (plain ("drive"), 0.0f);
    const auto before = screenshot();

    const auto centre = driveKnob.getCentre();
    display->drag (at (centre.x, centre.y), at (centre.x, centre.y - 80), 16, [] { pumpMessagesFor (20); });

    EXPECT_TRUE (eventually ([&] { return plain ("drive") > 3.0f; })) << plain ("drive");
    EXPECT_LT (plain ("drive"), 30.0f);

    // The knob turned and its readout changed.
    movePointerAway();
    EXPECT_TRUE (eventually ([&] { return ! sameLook (before, screenshot(), driveReadout); }));
    EXPECT_FALSE (sameLook (before, screenshot(), driveKnob));
}

TEST_F (EditorFlows, ArrowsStepThroughTheFactoryPresetsWithWrapAround)
{
    movePointerAway();
    ASSERT_EQ (presetName(), "Init (Clean)");
    const auto atInit = screenshot();

    clickAt (777, 100); // ">"
    EXPECT_TRUE (eventually ([&] { return presetName() == "Uplifting Lead Glue"; })) << presetName();
    EXPECT_EQ (plain ("type"), 1.0f);
    EXPECT_FLOAT_EQ (plain ("drive"), 5.0f);
    movePointerAway();
    EXPECT_TRUE (eventually ([&] { return litBorderPixels (screenshot(), 1) > 100; }));
    EXPECT_FALSE (sameLook (atInit, screenshot(), presetText));

    clickAt (41, 100); // "<"
    EXPECT_TRUE (eventually ([&] { return presetName() == "Init (Clean)"; })) << presetName();
    movePointerAway();
    EXPECT_TRUE (eventually ([&] { return sameLook (atInit, screenshot(), presetText); }));

    clickAt (41, 100); // "<" wraps to the last preset
    EXPECT_TRUE (eventually ([&] { return presetName() == "Vocal Warmth"; })) << presetName();
    EXPECT_EQ (plain ("type"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("drive"), 5.0f);
    movePointerAway();
    EXPECT_TRUE (eventually ([&] { return ! sameLook (atInit, screenshot(), presetText); }));
}

TEST_F (EditorFlows, SaveWithReturnThenAgainWithAClickOnOk)
{
    movePointerAway();
    const auto idle = screenshot();
    const auto saveWidth = captionWidth (idle, saveButton);
    ASSERT_GT (saveWidth, 10);
    const auto isOk = [saveWidth] (int w) { return w > 0 && w < saveWidth; };
    const auto isSaved = [saveWidth] (int w) { return w > saveWidth; };

    // SAVE opens the name editor over the preset box, focused, and the button reads "OK".
    clickAt (saveButton.getCentreX(), saveButton.getCentreY());
    EXPECT_TRUE (showsCaption (saveButton, isOk)) << "OK";
    EXPECT_GT (countPixels (screenshot(), presetBox.withHeight (2), goldBright, 20), 500) << "focused name editor";

    // The proposal for a factory preset is "My Preset", all selected: typing replaces it.
    typeName ("Warm Tape");
    pressKey ("Return");

    const auto file = presetFile ("Warm Tape");
    ASSERT_TRUE (eventually ([&] { return file.existsAsFile(); }));
    EXPECT_EQ (presetName(), "Warm Tape");
    EXPECT_EQ (fileValue (file, "type"), 0.0f);
    EXPECT_TRUE (showsCaption (saveButton, isSaved)) << "SAVED!";
    EXPECT_FALSE (sameLook (idle, screenshot(), presetText)) << "the box shows the new preset";

    // Change the model, then save again with a click on "OK": the proposal is the
    // current user preset's own name, so the file is replaced.
    clickAt (cards[3].getCentreX(), cards[3].getCentreY());
    ASSERT_TRUE (eventually ([&] { return plain ("type") == 3.0f; }));
    clickAt (saveButton.getCentreX(), saveButton.getCentreY());
    EXPECT_TRUE (showsCaption (saveButton, isOk)) << "OK";
    clickAt (saveButton.getCentreX(), saveButton.getCentreY(), 0);

    EXPECT_TRUE (eventually ([&] { return fileValue (file, "type") == 3.0f; })) << "the click on OK saved";
    EXPECT_EQ (configHome.presetFolder().getNumberOfChildFiles (juce::File::findFiles), 1);

    // "SAVED!" stays for its 30 ticks: the name editor's loss of focus does not take it back.
    EXPECT_TRUE (showsCaption (saveButton, isSaved)) << "SAVED!";
    pumpMessagesFor (200);
    EXPECT_TRUE (isSaved (captionWidth (screenshot(), saveButton))) << "SAVED! stays after the click";

    // After its 30 ticks the caption is "SAVE" again, drawn as at the start.
    movePointerAway();
    EXPECT_TRUE (eventually ([&] { return sameLook (idle, screenshot(), saveButton); }));
}

TEST_F (EditorFlows, DeleteTwiceRemovesTheUserPreset)
{
    movePointerAway();
    const auto idle = screenshot();
    const auto deleteWidth = captionWidth (idle, deleteButton);
    ASSERT_GT (deleteWidth, 10);

    clickAt (saveButton.getCentreX(), saveButton.getCentreY());
    ASSERT_TRUE (eventually ([&] {
        return countPixels (screenshot(), presetBox.withHeight (2), goldBright, 20) > 500;
    })) << "focused name editor";
    typeName ("Doomed");
    pressKey ("Return");
    const auto file = presetFile ("Doomed");
    ASSERT_TRUE (eventually ([&] { return file.existsAsFile(); }));
    movePointerAway();
    ASSERT_TRUE (eventually ([&] { return sameLook (idle, screenshot(), saveButton); })) << "SAVED! back to SAVE";
    const auto saved = screenshot();

    clickAt (deleteButton.getCentreX(), deleteButton.getCentreY());
    EXPECT_TRUE (showsCaption (deleteButton, [deleteWidth] (int w) { return w > 0 && w != deleteWidth; })) << "SURE?";
    EXPECT_TRUE (file.existsAsFile()) << "the first click only asks";

    clickAt (deleteButton.getCentreX(), deleteButton.getCentreY());
    EXPECT_TRUE (eventually ([&] { return ! file.exists(); }));
    EXPECT_EQ (presetName(), "Custom");

    movePointerAway();
    EXPECT_TRUE (showsCaption (deleteButton, [deleteWidth] (int w) { return w == deleteWidth; })) << "DELETE";
    EXPECT_FALSE (sameLook (saved, screenshot(), presetText)) << "the box shows Custom";
}

TEST_F (EditorFlows, LogoClickTogglesBypassBothWays)
{
    movePointerAway();
    const auto active = screenshot();
    ASSERT_EQ (plain ("bypass"), 0.0f);

    clickAt (logoButton.getCentreX(), logoButton.getCentreY());
    EXPECT_TRUE (eventually ([&] { return plain ("bypass") == 1.0f; }));
    movePointerAway();
    EXPECT_TRUE (eventually ([&] {
        return countPixels (screenshot(), logoButton.withTrimmedTop (21), goldBright, 40) > 8;
    })) << "BYPASS badge";

    clickAt (logoButton.getCentreX(), logoButton.getCentreY());
    EXPECT_TRUE (eventually ([&] { return plain ("bypass") == 0.0f; }));
    movePointerAway();
    EXPECT_TRUE (eventually ([&] { return sameLook (active, screenshot(), logoButton); }));
}

} // namespace
} // namespace emberline::windowtest
