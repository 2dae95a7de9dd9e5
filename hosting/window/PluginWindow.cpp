/*
 * Puts the plug-in's editor into a borderless desktop window whose size follows the editor's.
 * Without an editor the window is never shown and the screen bounds stay empty.
 */
#include "PluginWindow.h"

namespace emberline
{

struct PluginWindow::TopLevel : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // The plug-in may resize its view once it is on the screen (after a new scale).
    void childBoundsChanged (juce::Component* child) override
    {
        if (child != nullptr)
            setSize (child->getWidth(), child->getHeight());
    }
};

PluginWindow::PluginWindow (juce::AudioPluginInstance& instance, juce::Point<int> screenPosition, float scale)
    : contentScale (scale),
      window (std::make_unique<TopLevel>())
{
    editor.reset (instance.createEditorIfNeeded());

    if (editor == nullptr)
        return;

    if (! juce::approximatelyEqual (contentScale, 1.0f))
        editor->setScaleFactor (contentScale);

    window->setSize (editor->getWidth(), editor->getHeight());
    window->addAndMakeVisible (*editor);
    window->setOpaque (true);
    window->addToDesktop (0);
    window->setTopLeftPosition (screenPosition);
    window->setVisible (true);
    window->toFront (true);
}

// The editor is detached and deleted before its parent window; the instance that created it must
// still exist here.
PluginWindow::~PluginWindow()
{
    if (editor != nullptr)
        window->removeChildComponent (editor.get());

    editor.reset();
    window.reset();
}

juce::Rectangle<int> PluginWindow::getScreenBounds() const
{
    return editor != nullptr ? editor->getScreenBounds() : juce::Rectangle<int>();
}

juce::Point<int> PluginWindow::toScreen (juce::Point<int> editorPosition) const
{
    // The origin is already in screen pixels, so only the offset is scaled: with the editor at
    // (40, 30) and scale 2, (100, 50) becomes (240, 130).
    return getScreenBounds().getPosition() + (editorPosition.toFloat() * contentScale).roundToInt();
}

} // namespace emberline
