/*
 * Slices the window's bounds into nested rectangles, each strip removed from what is left, so the
 * order of the removals is the layout. The band areas are kept in members, and the child
 * components get their bounds from them. The sizes given to driveSlider and inMeter also decide
 * the side of the filmstrips that useImagesFor requests, so a change here reaches the images too.
 */
#include "editor/PluginEditor.h"

// Five bands from top to bottom: header, preset bar, model cards, knob section, footer.
void SaturatorEditor::resized()
{
    // The card loop further down dereferences each card, so a single null one leaves the whole
    // layout untouched.
    for (const auto& card : typeCards)
        if (card == nullptr)
            return;

    auto r = getLocalBounds();

    headerArea = r.removeFromTop (72);
    footerArea = r.removeFromBottom (40);
    r.removeFromTop (12);
    r = r.reduced (24, 0);

    presetBarArea = r.removeFromTop (32);
    r.removeFromTop (14);
    auto body = r;

    presetBar.setBounds (presetBarArea);

    {
        auto row = body.removeFromTop (100);
        body.removeFromTop (14);

        auto oversamplingColumn = row.removeFromRight (70);
        oversamplingLabel.setBounds (oversamplingColumn.removeFromTop (18));
        oversamplingBox.setBounds (oversamplingColumn.removeFromTop (30).reduced (4, 0));

        row.removeFromRight (15);
        constexpr int cardGap = 12, numCards = kNumModelTypes;
        // Gaps go between cards only, hence one fewer than the cards. The integer division may
        // leave a few pixels unused at the right, and a row that is too narrow gives width 0, not
        // a negative one.
        const auto cardWidth = juce::jmax (0, (row.getWidth() - cardGap * (numCards - 1)) / numCards);

        for (auto& card : typeCards)
        {
            card->setBounds (row.removeFromLeft (cardWidth));
            row.removeFromLeft (cardGap);
        }
    }

    knobSectionArea = body.removeFromTop (234);

    {
        auto s = knobSectionArea.reduced (18, 12);

        auto driveColumn = s.removeFromLeft (125);
        driveLabel.setBounds (driveColumn.removeFromTop (18));
        driveSlider.setBounds (driveColumn);
        s.removeFromLeft (15);

        meterArea = s.removeFromRight (405);
        s.removeFromRight (15);

        auto m = s.reduced (0, 6);
        // At a window width of 1000, m is 356 wide: less three gaps of 12 that leaves 320, so 80
        // per knob.
        const auto knobWidth = juce::jmax (0, (m.getWidth() - 36) / 4);

        const std::pair<juce::Slider*, juce::Label*> middleKnobs[] = {
            { &harmSlider, &harmLabel },
            { &toneSlider, &toneLabel },
            { &outputSlider, &outputLabel },
            { &mixSlider, &mixLabel },
        };

        for (const auto& [slider, label] : middleKnobs)
        {
            auto column = m.removeFromLeft (knobWidth);
            label->setBounds (column.removeFromTop (18));
            slider->setBounds (column);
            m.removeFromLeft (12);
        }
    }

    {
        const auto cx = meterArea.getX() + meterArea.getWidth() / 2;
        const auto cy = meterArea.getY() + meterArea.getHeight() / 2;
        // Two faces 185 wide with 15 between them: the left one ends at cx - 7, the right one
        // starts at cx + 8.
        inMeter.setBounds (cx - 192, cy - 102, 185, 205);
        outMeter.setBounds (cx + 8, cy - 102, 185, 205);
    }

    {
        // The emblem's aspect sets the button's width.
        const auto h = juce::jmax (footerArea.getHeight() - 8, 0);
        const auto width = logoImage.isValid() ? juce::roundToInt ((float) logoImage.getWidth() * (float) h
                                                                   / (float) logoImage.getHeight())
                                               : 46;
        logoButton.setBounds (footerArea.getRight() - 24 - width, footerArea.getY() + 4, width, h);
    }
}
