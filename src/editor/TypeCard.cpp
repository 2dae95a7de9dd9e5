/*
 * Draws one model card and turns mouse events into repaints and a click callback. The mouse
 * handlers and setSelected change two flags, and paint chooses its colours, glow and outline from
 * them. A click does not select the card by itself: the look changes only once setSelected is
 * called.
 */
#include "editor/TypeCard.h"

TypeCard::TypeCard (const juce::String& titleText, const juce::String& subtitleText, IconDrawing iconToShow)
    : title (titleText),
      subtitle (subtitleText),
      icon (iconToShow)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

TypeCard::~TypeCard() = default;

void TypeCard::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;

    selected = shouldBeSelected;
    repaint();
}

void TypeCard::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void TypeCard::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void TypeCard::mouseUp (const juce::MouseEvent& e)
{
    // A press dragged out of the card and released outside is no click.
    if (getLocalBounds().toFloat().contains (e.position) && onClick != nullptr)
        onClick();
}

void TypeCard::paint (juce::Graphics& g)
{
    using namespace HVX;

    // The inset leaves room for the glow: expanded by 3 again, the selected one just reaches the
    // component's edge and is not clipped.
    const auto b = getLocalBounds().toFloat().reduced (3.0f);

    // Selection is tested first, so a selected card looks the same whether hovered or not.
    if (selected)
    {
        g.setColour (Col::gold.withAlpha (0.16f));
        g.fillRoundedRectangle (b.expanded (3.0f), 12.0f);
    }
    else if (hovered)
    {
        g.setColour (Col::gold.withAlpha (0.08f));
        g.fillRoundedRectangle (b.expanded (2.0f), 11.0f);
    }

    if (selected)
        g.setGradientFill (
            juce::ColourGradient::vertical (Col::gold.withAlpha (0.16f), b.getY(), Col::panel, b.getBottom()));
    else
        g.setColour (Col::panel);

    g.fillRoundedRectangle (b, 10.0f);

    if (selected)
    {
        g.setColour (Col::goldBright);
        // The stroke is centred on its path: at 1.8 wide and inset by 0.5 it reaches 0.4 past the
        // card, within the 3 pixel margin.
        g.drawRoundedRectangle (b.reduced (0.5f), 10.0f, 1.8f);
    }
    else
    {
        g.setColour (hovered ? Col::metalLight.withAlpha (0.7f) : Col::metalDark.withAlpha (0.35f));
        g.drawRoundedRectangle (b.reduced (0.5f), 10.0f, 1.0f);
    }

    auto content = b.reduced (10.0f, 8.0f);
    // The text is served first, so a low card loses its drawing before its title. At a height of
    // 120, content is 98 high: 62 for the icon, 36 for the text.
    auto textArea = content.removeFromBottom (juce::jmin (36.0f, content.getHeight()));
    const auto iconArea = content;

    drawIcon (g, iconArea, selected ? Col::goldBright : Col::metalDark);

    g.setColour (selected ? Col::text : Col::metalLight.withAlpha (0.8f));
    g.setFont (makeFont (13.0f, true, 0.18f));
    g.drawText (title, textArea.removeFromTop (18.0f), juce::Justification::centred, true);

    g.setColour (selected ? Col::gold : Col::metalDark.withAlpha (0.75f));
    g.setFont (makeFont (10.0f, false, 0.05f));
    g.drawText (subtitle, textArea, juce::Justification::centred, true);
}

void TypeCard::drawIcon (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour) const
{
    if (icon == nullptr)
        return;

    // The drawing function is given no colour, so it must be set before the call.
    g.setColour (colour);
    icon (g, area);
}
