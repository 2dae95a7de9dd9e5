/*
 * Pins down the editor window at 1000 by 560: where each control sits, how children stack, which
 * fonts and colours they take, and what gets painted. The first group of tests works on the live
 * editor that the EditorTest base provides. The second draws the background alone into an image,
 * with or without its pictures, and samples pixels. The header, knob section and footer rectangles
 * appear in both groups, so a change of layout has to be made in each.
 */
#include "editor/EditorTestSupport.h"

#include "editor/EditorBackground.h"
#include "editor/HVXPalette.h"

namespace
{
using Knob = SaturatorEditor::Knob;
using R = juce::Rectangle<int>;

class EditorLayout : public EditorTest
{
};

TEST_F (EditorLayout, WindowIsFixedAt1000By560)
{
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 560);
    EXPECT_FALSE (editor->isResizable());
}

TEST_F (EditorLayout, EveryComponentHasItsBounds)
{
    auto& e = *editor;
    auto& bar = e.getPresetBar();

    struct Case
    {
        const char* name;
        // A reference to the live control, so the table has to be built inside the test, once the
        // editor exists.
        juce::Component& component;
        R bounds; // in the window's coordinates
    };
    // The child count below is worked out from the size of this table, so it needs one row for
    // every child of the window and of the preset bar. The preset box and the name editor share
    // the same bounds on purpose: one lies over the other.
    const Case cases[] = {
        { "presetBar", bar, { 24, 84, 952, 32 } },
        { "delete", bar.getDeletePresetButton(), { 884, 84, 92, 32 } },
        { "save", bar.getSavePresetButton(), { 806, 84, 72, 32 } },
        { "prev", bar.getPrevPresetButton(), { 24, 84, 34, 32 } },
        { "next", bar.getNextPresetButton(), { 760, 84, 34, 32 } },
        { "presetBox", bar.getPresetBox(), { 64, 84, 690, 32 } },
        { "presetNameEditor", bar.getPresetNameEditor(), { 64, 84, 690, 32 } },
        { "oversamplingLabel", e.getOversamplingLabel(), { 906, 130, 70, 18 } },
        { "oversamplingBox", e.getOversamplingBox(), { 910, 148, 62, 30 } },
        { "tube", e.getTypeCard (0), { 24, 130, 207, 100 } },
        { "tape", e.getTypeCard (1), { 243, 130, 207, 100 } },
        { "transformer", e.getTypeCard (2), { 462, 130, 207, 100 } },
        { "transistor", e.getTypeCard (3), { 681, 130, 207, 100 } },
        { "driveLabel", e.getKnobLabel (Knob::drive), { 42, 256, 125, 18 } },
        { "driveSlider", e.getKnob (Knob::drive), { 42, 274, 125, 192 } },
        { "harmLabel", e.getKnobLabel (Knob::harm), { 182, 262, 80, 18 } },
        { "harmSlider", e.getKnob (Knob::harm), { 182, 280, 80, 180 } },
        { "toneLabel", e.getKnobLabel (Knob::tone), { 274, 262, 80, 18 } },
        { "toneSlider", e.getKnob (Knob::tone), { 274, 280, 80, 180 } },
        { "outputLabel", e.getKnobLabel (Knob::output), { 366, 262, 80, 18 } },
        { "outputSlider", e.getKnob (Knob::output), { 366, 280, 80, 180 } },
        { "mixLabel", e.getKnobLabel (Knob::mix), { 458, 262, 80, 18 } },
        { "mixSlider", e.getKnob (Knob::mix), { 458, 280, 80, 180 } },
        { "inMeter", e.getInMeter(), { 563, 259, 185, 205 } },
        { "outMeter", e.getOutMeter(), { 763, 259, 185, 205 } },
        { "logoButton", e.getLogoButton(), { 935, 524, 41, 32 } },
    };

    for (const auto& c : cases)
    {
        // Converts from the control's own coordinates to the window's, whatever its parent. The
        // delete button, for example, sits at x 860 inside the bar, and the bar's 24 brings it to
        // 884.
        const auto inWindow = e.getLocalArea (&c.component, c.component.getLocalBounds());
        EXPECT_EQ (inWindow, c.bounds) << c.name << ": " << inWindow.toString();
    }

    // The bar's six controls are its own children; everything else is the window's.
    EXPECT_EQ (bar.getNumChildComponents(), 6);
    // 26 rows less the bar's six controls leaves 20 children. The bar itself is one of them.
    EXPECT_EQ (e.getNumChildComponents(), (int) std::size (cases) - 6);
}

TEST_F (EditorLayout, AreasKeptForPainting)
{
    EXPECT_EQ (editor->getHeaderArea(), R (0, 0, 1000, 72));
    EXPECT_EQ (editor->getPresetBarArea(), R (24, 84, 952, 32));
    EXPECT_EQ (editor->getKnobSectionArea(), R (24, 244, 952, 234));
    // Encloses both meters with 10 px to spare at each side: the input meter starts at 563, and
    // the output meter ends at 948, before the area's right edge at 958.
    EXPECT_EQ (editor->getMeterArea(), R (553, 256, 405, 210));
    EXPECT_EQ (editor->getFooterArea(), R (0, 520, 1000, 40));
}

TEST_F (EditorLayout, CardsLeaveTheirGapsAndNothingSitsAboveTheFooter)
{
    // Each card is 207 wide, so Tube ends at 24 + 207 = 231 and Tape starts 12 px later at 243.
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ (editor->getTypeCard (j + 1).getX() - editor->getTypeCard (j).getRight(), 12);

    // 3 px short of the 15 px gap before the oversampling column.
    EXPECT_EQ (editor->getOversamplingLabel().getX() - editor->getTypeCard (3).getRight(), 18);

    // The empty band runs from the bottom of the knob section, 244 + 234 = 478, to the top of the
    // footer at 520. The logo button at y 524 lies below it.
    const R belowKnobs (0, 478, 1000, 42);

    for (auto* child : editor->getChildren())
        EXPECT_FALSE (child->getBounds().intersects (belowKnobs)) << child->getBounds().toString();
}

TEST_F (EditorLayout, ChildrenStackInConstructionOrder)
{
    auto& e = *editor;
    // JUCE paints children in this order, later ones on top, and offers clicks to the topmost
    // first. Adding or moving a child in the editor's constructor therefore changes what covers
    // what.
    const juce::Component* expected[] = {
        &e.getInMeter(),
        &e.getOutMeter(),
        &e.getLogoButton(),
        &e.getTypeCard (0),
        &e.getTypeCard (1),
        &e.getTypeCard (2),
        &e.getTypeCard (3),
        &e.getKnob (Knob::drive),
        &e.getKnobLabel (Knob::drive),
        &e.getKnob (Knob::harm),
        &e.getKnobLabel (Knob::harm),
        &e.getKnob (Knob::tone),
        &e.getKnobLabel (Knob::tone),
        &e.getKnob (Knob::output),
        &e.getKnobLabel (Knob::output),
        &e.getKnob (Knob::mix),
        &e.getKnobLabel (Knob::mix),
        &e.getOversamplingBox(),
        &e.getOversamplingLabel(),
        &e.getPresetBar(),
    };

    // Must stop the test on a mismatch, because the loop below indexes the expected array by the
    // editor's own child count.
    ASSERT_EQ (e.getNumChildComponents(), (int) std::size (expected));

    for (int i = 0; i < e.getNumChildComponents(); ++i)
        EXPECT_EQ (e.getChildComponent (i), expected[i]) << "child " << i;

    auto& bar = e.getPresetBar();
    // The name editor comes last because it has the same bounds as the preset box and has to cover
    // it when shown.
    const juce::Component* inBar[] = {
        &bar.getPresetBox(),        &bar.getPrevPresetButton(),   &bar.getNextPresetButton(),
        &bar.getSavePresetButton(), &bar.getDeletePresetButton(), &bar.getPresetNameEditor(),
    };

    ASSERT_EQ (bar.getNumChildComponents(), (int) std::size (inBar));

    for (int i = 0; i < bar.getNumChildComponents(); ++i)
        EXPECT_EQ (bar.getChildComponent (i), inBar[i]) << "bar child " << i;

    // Hidden in a new editor. If it were visible, it would lie over the preset box and take its
    // clicks.
    EXPECT_FALSE (bar.getPresetNameEditor().isVisible());
}

TEST_F (EditorLayout, MetersLetClicksThrough)
{
    for (auto* meter : { &editor->getInMeter(), &editor->getOutMeter() })
    {
        // Both start as true, so a false result must have been written by the call.
        bool self = true, children = true;
        meter->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }
}

TEST_F (EditorLayout, KnobsAreFilmstripRotariesWithEditableReadouts)
{
    for (auto knob : { Knob::drive, Knob::harm, Knob::tone, Knob::output, Knob::mix })
    {
        auto& s = editor->getKnob (knob);
        EXPECT_EQ (s.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (s.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (s.isTextBoxEditable());
        EXPECT_EQ (s.getTextBoxWidth(), 65);
        EXPECT_EQ (s.getTextBoxHeight(), 18);

        const auto rotary = s.getRotaryParameters();
        // The angles are 1.25 and 2.75 times pi, measured clockwise from the top. The knob
        // therefore turns through 270 degrees, from lower left over the top to lower right.
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.9269907f);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.6393795f);
        EXPECT_TRUE (rotary.stopAtEnd);

        // The readout takes the window's colours: no box around it.
        for (auto* child : s.getChildren())
        {
            // The slider's readout is a Label that JUCE creates as its child, and Slider offers no
            // getter for it, so it is found by type.
            if (auto* readout = dynamic_cast<juce::Label*> (child))
            {
                // All-zero ARGB is fully transparent, so neither an outline nor a fill is drawn
                // behind the value.
                EXPECT_EQ (readout->findColour (juce::Label::outlineColourId), juce::Colour (0x00000000));
                EXPECT_EQ (readout->findColour (juce::Label::backgroundColourId), juce::Colour (0x00000000));
                EXPECT_EQ (readout->findColour (juce::Label::textColourId), HVX::Col::text);
                EXPECT_TRUE (readout->isEditableOnSingleClick() || readout->isEditableOnDoubleClick());
            }
        }

        auto& label = editor->getKnobLabel (knob);
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_EQ (label.findColour (juce::Label::textColourId), HVX::Col::metalDark);
    }
}

TEST_F (EditorLayout, ClosedBoxesShowTheirTextInTheBoxFontAndLabelsKeepTheLabelFont)
{
    // Asks the look-and-feel, which has the final say when a label is drawn, rather than reading
    // the font stored in the label.
    auto fontOf = [] (juce::Label& label) { return label.getLookAndFeel().getLabelFont (label); };
    // Returns the first Label among the children, or null when there is none, which the ASSERT_NE
    // below turns into a named failure instead of a crash.
    auto textLabelOf = [] (juce::Component& box) -> juce::Label* {
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    };

    struct Case
    {
        const char* name;
        juce::Label* label;
        // Kerning is a proportion of the font height: 0.12 at a height of 12 adds 1.44 px between
        // characters.
        float height, kerning;
    };
    const Case cases[] = {
        { "preset box", textLabelOf (editor->getPresetBar().getPresetBox()), 14.0f, 0.0f },
        { "oversampling box", textLabelOf (editor->getOversamplingBox()), 14.0f, 0.0f },
        { "drive caption", &editor->getKnobLabel (Knob::drive), 12.0f, 0.12f },
        { "OS caption", &editor->getOversamplingLabel(), 12.0f, 0.12f },
        { "drive readout", textLabelOf (editor->getKnob (Knob::drive)), 12.0f, 0.12f },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.label, nullptr) << c.name;
        const auto font = fontOf (*c.label);
        EXPECT_FLOAT_EQ (font.getHeight(), c.height) << c.name;
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), c.kerning) << c.name;
        EXPECT_TRUE (font.isBold()) << c.name;
    }
}

TEST_F (EditorLayout, LogoWidthFollowsTheEmblemsAspect)
{
    // Only the width follows the emblem: 320 x 32 / 251 rounds to 41.
    EXPECT_EQ (editor->getLogoButton().getWidth(), 41);
    // The height stays fixed while the width varies with the picture. The button's right edge, 935
    // + 41 = 976, lines up with that of the preset bar.
    EXPECT_EQ (editor->getLogoButton().getHeight(), 32);
}

TEST_F (EditorLayout, SmallBoundsClampEverySizeAtZero)
{
    // Far too small on purpose: the preset bar's four buttons alone take 34 + 34 + 72 + 92 = 232
    // px at full size, so widths found by subtraction run out. setSize lays the children out again
    // before it returns.
    editor->setSize (120, 90);

    // The list's type is spelled out because the two pointers have different classes and could not
    // be deduced to a common one.
    for (auto* parent : std::initializer_list<juce::Component*> { editor.get(), &editor->getPresetBar() })
    {
        for (auto* child : parent->getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
    }

    // Going back to full size must restore the original bounds, which shows that the layout
    // follows from the current size and keeps nothing from the small one.
    editor->setSize (1000, 560);
    EXPECT_EQ (editor->getTypeCard (3).getBounds(), R (681, 130, 207, 100));
}

TEST_F (EditorLayout, WholeWindowPaintsItsBandsAndTheLitCard)
{
    // At scale 1 one image pixel is one logical pixel, so the positions below are plain window
    // coordinates.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    ASSERT_EQ (image.getWidth(), 1000);

    // High red and green with low blue. The blue limit is what keeps white and light grey from
    // passing as gold.
    const auto isGoldish = [] (juce::Colour c) { return c.getRed() > 180 && c.getGreen() > 140 && c.getBlue() < 90; };

    EXPECT_TRUE (isGoldish (image.getPixelAt (500, 72))) << "separator";
    // Samples 3 px in from the card's left edge and half way down its 100 px height. The next line
    // tests the same spot on the second card, so the two differ just by being lit or not.
    EXPECT_TRUE (isGoldish (image.getPixelAt (24 + 3, 130 + 50))) << "the Tube card's gold border";
    EXPECT_FALSE (isGoldish (image.getPixelAt (243 + 3, 130 + 50))) << "the Tape card is not lit";

    // Nothing but the background between the knob panel and the footer.
    EXPECT_LT (image.getPixelAt (500, 500).getBrightness(), 0.3f);
}

// Background drawn with and without its images, at the window's size.
class EditorBackgroundPaint : public ::testing::Test
{
protected:
    static constexpr int w = 1000, h = 560;
    // The same header, knob section and footer rectangles that the live editor reports, written
    // out so that painting can be tested without creating an editor.
    const EditorBackground::Areas areas { { 0, 0, 1000, 72 }, { 24, 244, 952, 234 }, { 0, 520, 1000, 40 } };

    // Paints onto a transparent image of the window's size. Either picture may be a null image,
    // which is how the tests ask for the background without it.
    juce::Image render (const juce::Image& panel, const juce::Image& logo)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        EditorBackground::paint (g, { 0, 0, w, h }, areas, panel, logo);
        return image;
    }

    // Returns the brightest pixel of the area, so a lower limit means that something there is
    // bright, while an upper limit means that every pixel is dark.
    static float brightness (const juce::Image& image, R area)
    {
        float best = 0.0f;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, image.getPixelAt (x, y).getBrightness());

        return best;
    }
};

TEST_F (EditorBackgroundPaint, TitlesSeparatorPanelAndFooterNeedNoImage)
{
    const auto image = render ({}, {});

    // Title "EMBERLINE" ends at x 976 above y 50; the subtitle below it ends at y 64.
    EXPECT_GT (brightness (image, { 820, 26, 156, 24 }), 0.6f);
    // These rows start below the title's area, which ends at y 50, so the bright pixels found here
    // cannot come from the title.
    EXPECT_GT (brightness (image, { 700, 52, 276, 12 }), 0.5f);
    EXPECT_LT (brightness (image, { 24, 14, 200, 40 }), 0.2f) << "no wordmark without its image";

    // The separator is brightest in the middle and fades out at both ends.
    const auto middle = image.getPixelAt (500, 72);
    EXPECT_GT (middle.getRed(), 200);
    EXPECT_GT (middle.getGreen(), 180);
    // One pixel in from the 24 px margin, where the line has almost faded to nothing.
    EXPECT_LT (image.getPixelAt (25, 72).getBrightness(), 0.15f);

    // The panel's top edge has its dark recess with a light line under it.
    EXPECT_LT (image.getPixelAt (500, 244).getBrightness(), image.getPixelAt (500, 246).getBrightness());

    // Footer text starts at x 28.
    EXPECT_GT (brightness (image, { 28, 530, 200, 20 }), 0.35f);
    // Covers the footer's full height from the window's edge to x 26, which ends 2 px before the
    // text begins.
    EXPECT_LT (brightness (image, { 0, 520, 26, 40 }), 0.15f);
}

TEST_F (EditorBackgroundPaint, BackgroundImageIsStretchedUnderAVignette)
{
    // A 2 : 1 picture for a window of about 1.79 : 1, so filling the window means scaling it by
    // different amounts in each direction. Its pixels start uninitialised, hence the clear that
    // follows.
    juce::Image white (juce::Image::RGB, 64, 32, false);
    white.clear (white.getBounds(), juce::Colours::white);

    const auto image = render (white, {});

    // The centre stays bright; the corners are darkened and carry the bevel.
    EXPECT_GT (image.getPixelAt (500, 200).getBrightness(), 0.8f);
    // Both points lie in row 300, so the darkening is shown at the side of the window as well, far
    // from the corners.
    EXPECT_LT (image.getPixelAt (12, 300).getBrightness(), image.getPixelAt (500, 300).getBrightness());
    EXPECT_LT (image.getPixelAt (4, 280).getBrightness(), 0.4f) << "inner edge";
}

TEST_F (EditorBackgroundPaint, WordmarkKeepsItsAspectWithinTheBand)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<float> expected;
    };
    // The mark has to fit a box of 220 by 40 at (24, 14). At 700 x 108 the width is the limit: the
    // height becomes 220 x 108 / 700, about 33.9, and the mark is centred on y 34, which puts its
    // top near 17.
    const Case cases[] = {
        { 700, 108, { 24.0f, 34.0f - 220.0f * 108.0f / 700.0f * 0.5f, 220.0f, 220.0f * 108.0f / 700.0f } },
        { 200, 100, { 24.0f, 14.0f, 80.0f, 40.0f } }, // narrower than 5.5 : 1: full 40 px
        { 220, 40, { 24.0f, 14.0f, 220.0f, 40.0f } }, // exactly 5.5 : 1
    };

    for (const auto& c : cases)
    {
        const auto area = EditorBackground::wordmarkArea ({ 0, 0, 1000, 72 },
                                                          juce::Image (juce::Image::ARGB, c.width, c.height, true));
        EXPECT_NEAR (area.getX(), c.expected.getX(), 1.0e-3f);
        EXPECT_NEAR (area.getY(), c.expected.getY(), 1.0e-3f) << c.width << " x " << c.height;
        EXPECT_NEAR (area.getWidth(), c.expected.getWidth(), 1.0e-3f);
        EXPECT_NEAR (area.getHeight(), c.expected.getHeight(), 1.0e-3f);
    }

    // A 2 : 1 picture is drawn 80 by 40, covering x 24 to 104. The first area checked lies inside
    // that. The second starts at 110, still within the 220 px box, and would turn gold if the
    // picture were stretched to fill it.
    juce::Image gold (juce::Image::ARGB, 200, 100, true);
    gold.clear (gold.getBounds(), HVX::Col::gold);
    const auto image = render ({}, gold);
    EXPECT_GT (brightness (image, { 30, 20, 60, 30 }), 0.8f);
    EXPECT_LT (brightness (image, { 110, 20, 100, 30 }), 0.2f);
}
} // namespace
