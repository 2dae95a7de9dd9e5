#include "editor/TypeCard.h"

TypeCard::TypeCard (const juce::String& titleText, const juce::String& subtitleText, Icon iconToShow)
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

    const auto b = getLocalBounds().toFloat().reduced (3.0f);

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
        g.drawRoundedRectangle (b.reduced (0.5f), 10.0f, 1.8f);
    }
    else
    {
        g.setColour (hovered ? Col::metalLight.withAlpha (0.7f) : Col::metalDark.withAlpha (0.35f));
        g.drawRoundedRectangle (b.reduced (0.5f), 10.0f, 1.0f);
    }

    auto content = b.reduced (10.0f, 8.0f);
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
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto cx = area.getCentreX(), cy = area.getCentreY();

    g.setColour (colour);

    switch (icon)
    {
        case tube:
        {
            const auto H = 0.92f * s, W = 0.5f * s, top = cy - H / 2.0f;
            g.drawRoundedRectangle (cx - W / 2.0f, top, W, 0.82f * H, W / 2.0f, 2.0f);
            g.fillRect (juce::Rectangle<float> (cx - 0.3f * W, top + 0.82f * H + 2.0f, 0.6f * W, 0.12f * H));
            g.drawLine (cx - 0.22f * W, cy - 0.18f * H, cx + 0.22f * W, cy - 0.18f * H, 1.6f);
            g.drawLine (cx, cy - 0.3f * H, cx, cy + 0.12f * H, 1.6f);
            break;
        }

        case tape:
        {
            const auto BW = 1.15f * s, BH = 0.78f * s;
            const auto body = juce::Rectangle<float> (BW, BH).withCentre ({ cx, cy });
            g.drawRoundedRectangle (body, 5.0f, 2.0f);

            const auto ry = cy - 0.08f * BH, r = 0.2f * BH;

            for (const auto rx : { cx - 0.22f * BW, cx + 0.22f * BW })
            {
                g.drawEllipse (rx - r, ry - r, 2.0f * r, 2.0f * r, 2.0f);
                const auto hub = 0.7f * r;
                g.fillEllipse (rx - hub / 2.0f, ry - hub / 2.0f, hub, hub);
            }

            const auto y = body.getBottom() - 0.14f * BH;
            g.drawLine (cx - 0.3f * BW, y, cx + 0.3f * BW, y, 1.6f);
            break;
        }

        case transformer:
        {
            const auto CH = 0.92f * s, top = cy - CH / 2.0f, p = CH / 4.0f;

            // Left coil bulges left (pi to 2 pi), right coil bulges right (0 to pi).
            const auto coil = [&] (float x, float from, float to) {
                juce::Path path;

                for (int k = 0; k < 4; ++k)
                    path.addCentredArc (x, top + ((float) k + 0.5f) * p, 0.16f * s, p / 2.0f, 0.0f, from, to, true);

                g.strokePath (path, juce::PathStrokeType (2.0f));
            };

            coil (cx - 0.14f * s, juce::MathConstants<float>::pi, juce::MathConstants<float>::twoPi);
            coil (cx + 0.14f * s, 0.0f, juce::MathConstants<float>::pi);

            g.drawLine (cx - 3.0f, top, cx - 3.0f, top + CH, 1.6f);
            g.drawLine (cx + 3.0f, top, cx + 3.0f, top + CH, 1.6f);
            break;
        }

        case transistor:
        {
            const auto r = 0.42f * s, bx = cx - 0.25f * r;
            g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, 2.0f);
            g.drawLine (bx, cy - 0.5f * r, bx, cy + 0.5f * r, 2.6f);
            g.drawLine (cx - r, cy, bx, cy, 2.0f);
            g.drawLine (bx, cy - 0.22f * r, cx + 0.45f * r, cy - 0.62f * r, 2.0f);

            juce::Path emitter;
            emitter.addArrow ({ bx, cy + 0.22f * r, cx + 0.45f * r, cy + 0.62f * r }, 2.0f, 7.0f, 7.0f);
            g.fillPath (emitter);
            break;
        }

        default: break;
    }
}
