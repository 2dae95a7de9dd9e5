#include "editor/EditorTestSupport.h"
#include "support/XDisplay.h"

#include <cstdlib>
#include <map>

namespace
{
using Knob = SaturatorEditor::Knob;

// Counts how often a component (with everything inside it) is painted, and paints it as usual.
class PaintCounter : public juce::CachedComponentImage
{
public:
    explicit PaintCounter (juce::Component& c)
        : owner (c)
    {
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        owner.paintEntireComponent (g, false);
    }

    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

    juce::Component& owner;
    int paints = 0;
};

// The window on a real display, placed off the screen so that no pointer or other
// window on the shared display reaches it; the tests deliver their input to its peer.
class EditorWindow : public EditorTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (the suite runs under xvfb-run)";

        window.setBounds (6000, 6000, 1000, 560);
        window.addAndMakeVisible (*editor);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);
        settle();
    }

    void TearDown() override
    {
        window.removeFromDesktop();
        window.removeAllChildren();
    }

    static void settle() { emberline::test::pumpMessagesFor (300); }

    void countPaints()
    {
        counters.clear();
        watch (*editor, "editor");

        for (auto* parent : std::initializer_list<juce::Component*> { editor.get(), &editor->getPresetBar() })
            for (auto* child : parent->getChildren())
                watch (*child, child->getName().isNotEmpty() ? child->getName() : juce::String (counters.size()));

        // Installing a counter repaints its component, and the window's first exposure may
        // still wait unread: wake the window, then wait until nothing has been painted for a while.
        for (int quiet = 0, waited = 0; quiet < 3 && waited < 40; ++waited)
        {
            const auto before = totalPaints();
            emberline::test::wakeWindow (
                (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle());
            emberline::test::pumpMessagesFor (150);
            quiet = totalPaints() == before ? quiet + 1 : 0;
        }

        for (auto& entry : counters)
            entry.second.second->paints = 0;
    }

    int totalPaints() const
    {
        int total = 0;

        for (const auto& entry : counters)
            total += entry.second.second->paints;

        return total;
    }

    void watch (juce::Component& c, const juce::String& name)
    {
        auto* counter = new PaintCounter (c);
        c.setCachedComponentImage (counter);
        counters[&c] = { name, counter };
    }

    int paintsOf (juce::Component& c) { return counters.at (&c).second->paints; }

    // A second of the 30 Hz timer, with the display painting what each tick invalidated.
    void runOneSecond (std::function<void (int)> beforeTick = {})
    {
        for (int i = 0; i < 30; ++i)
        {
            if (beforeTick)
                beforeTick (i);

            tick();
            emberline::test::pumpMessagesFor (33);
        }

        settle();
    }

    void mouse (juce::Component& target, bool down)
    {
        const auto where = window.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
        const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
        emberline::test::pumpMessagesFor (50);
    }

    void clickOn (juce::Component& target)
    {
        mouse (target, true);
        mouse (target, false);
    }

    bool waitForFocus (juce::Component& c)
    {
        for (int i = 0; i < 100 && ! c.hasKeyboardFocus (false); ++i)
            emberline::test::pumpMessagesFor (20);

        return c.hasKeyboardFocus (false);
    }

    juce::Component window;
    std::map<juce::Component*, std::pair<juce::String, PaintCounter*>> counters;
};

TEST_F (EditorWindow, IdleTicksPaintNothing)
{
    countPaints();
    runOneSecond();

    for (const auto& [component, counter] : counters)
        EXPECT_EQ (counter.second->paints, 0) << counter.first;
}

TEST_F (EditorWindow, MovingMetersPaintOnlyTheMeters)
{
    countPaints();

    runOneSecond ([this] (int i) {
        const auto loud = (i / 4) % 2 == 0;
        processor.meterPeakIn = loud ? 0.9f : 0.02f;
        processor.meterPeakOut = loud ? 0.5f : 0.01f;
    });

    EXPECT_GT (paintsOf (editor->getInMeter()), 5);
    EXPECT_GT (paintsOf (editor->getOutMeter()), 5);

    for (const auto& [component, counter] : counters)
        if (component != &editor->getInMeter() && component != &editor->getOutMeter() && component != editor.get())
            EXPECT_EQ (counter.second->paints, 0) << counter.first;
}

TEST_F (EditorWindow, CountdownsPaintTheirButtonOnlyWhenTheCaptionChanges)
{
    countPaints();

    editor->getPresetBar().onDeleteClicked(); // "USER ONLY" on a factory preset
    runOneSecond();                           // 30 of its 45 ticks: no caption change
    const auto whileShown = paintsOf (editor->getPresetBar().getDeletePresetButton());

    runOneSecond(); // reaches 0: back to "DELETE"

    EXPECT_EQ (whileShown, 1) << "painted once for \"USER ONLY\"";
    EXPECT_EQ (paintsOf (editor->getPresetBar().getDeletePresetButton()), 2);
    EXPECT_EQ (paintsOf (editor->getPresetBar().getSavePresetButton()), 0);
    EXPECT_EQ (paintsOf (editor->getInMeter()), 0);
}

TEST_F (EditorWindow, ClickOnOkSavesAndSavedStays)
{
    auto& save = editor->getPresetBar().getSavePresetButton();
    auto& nameEditor = editor->getPresetBar().getPresetNameEditor();

    clickOn (save);
    ASSERT_TRUE (nameEditor.isVisible());
    ASSERT_TRUE (waitForFocus (nameEditor)) << "the name editor takes the keyboard focus";

    nameEditor.setText ("Clicked", false);

    // Press and release with the message loop running in between, as in a real click.
    mouse (save, true);
    EXPECT_TRUE (nameEditor.isVisible()) << "pressing the button leaves the focus in the name editor";
    EXPECT_EQ (save.getButtonText(), "OK");
    mouse (save, false);
    settle();

    EXPECT_TRUE (presetFolder().getChildFile ("Clicked.hxsat").existsAsFile());
    EXPECT_FALSE (nameEditor.isVisible());
    EXPECT_EQ (save.getButtonText(), "SAVED!") << "the focus loss after the commit keeps the caption";
    EXPECT_EQ (editor->getPresetBar().getSaveFeedbackCountdown(), 30);
    EXPECT_EQ (editor->getPresetBar().getPresetBox().getText(), "Clicked");
}

TEST_F (EditorWindow, ReturnSavesAndSavedStays)
{
    auto& nameEditor = editor->getPresetBar().getPresetNameEditor();

    clickOn (editor->getPresetBar().getSavePresetButton());
    ASSERT_TRUE (waitForFocus (nameEditor));

    nameEditor.setText ("Returned", false);
    nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    settle();

    EXPECT_TRUE (presetFolder().getChildFile ("Returned.hxsat").existsAsFile());
    EXPECT_EQ (editor->getPresetBar().getSavePresetButton().getButtonText(), "SAVED!");
}

TEST_F (EditorWindow, ClickingElsewhereCancelsNaming)
{
    auto& nameEditor = editor->getPresetBar().getPresetNameEditor();

    clickOn (editor->getPresetBar().getSavePresetButton());
    ASSERT_TRUE (waitForFocus (nameEditor));

    // The oversampling box takes the focus when clicked; dismiss the menu it opens.
    clickOn (editor->getOversamplingBox());
    juce::PopupMenu::dismissAllActiveMenus();
    settle();

    EXPECT_FALSE (nameEditor.isVisible());
    EXPECT_EQ (editor->getPresetBar().getSavePresetButton().getButtonText(), "SAVE");
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFiles, "*"), 0);
}
// Clicks on what has no use for keys leave the focus with the window, where no key
// changes anything; the preset box takes it only when clicked itself.
TEST_F (EditorWindow, ClicksOutsideThePresetBoxLeaveTheFocusWithTheWindow)
{
    auto& bar = editor->getPresetBar();
    auto& box = bar.getPresetBox();

    // The box focused by its own click first: every other click takes the focus from it.
    clickOn (box);
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (waitForFocus (box));

    juce::Component* const targets[] = {
        &editor->getTypeCard (3), &editor->getKnob (Knob::drive), &editor->getKnob (Knob::mix),
        &editor->getInMeter(),    &editor->getLogoButton(),
    };

    for (auto* target : targets)
    {
        clickOn (box);
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (waitForFocus (box));

        clickOn (*target);
        EXPECT_TRUE (waitForFocus (*editor)) << target->getBounds().toString();
        EXPECT_FALSE (box.hasKeyboardFocus (true));
    }

    // A closed name editor hands the focus to the window too, not on to the box.
    for (const auto key : { juce::KeyPress::escapeKey, juce::KeyPress::returnKey })
    {
        clickOn (bar.getSavePresetButton());
        ASSERT_TRUE (waitForFocus (bar.getPresetNameEditor()));
        bar.getPresetNameEditor().keyPressed (juce::KeyPress (key));
        settle();
        EXPECT_TRUE (editor->hasKeyboardFocus (false)) << key;
    }
}
TEST_F (EditorWindow, TabFromTheWindowReachesThePresetBox)
{
    clickOn (editor->getTypeCard (1));
    ASSERT_TRUE (waitForFocus (*editor));

    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (waitForFocus (editor->getPresetBar().getPresetBox()));
}
} // namespace
