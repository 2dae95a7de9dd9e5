/*
 * Shows a hosted plug-in's editor in a bare desktop window and runs the message loop for callers
 * that have no loop of their own. The window only displays the editor as a child; both are owned
 * separately by PluginWindow.
 */
#include "PluginWindow.h"

namespace emberline
{

struct PluginWindow::TopLevel : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

PluginWindow::PluginWindow (juce::AudioPluginInstance& instance, juce::Point<int> screenPosition)
    : window (std::make_unique<TopLevel>())
{
    editor.reset (instance.createEditorIfNeeded());

    // The window then never reaches the desktop, and hasEditor() returns false.
    if (editor == nullptr)
        return;

    window->setSize (editor->getWidth(), editor->getHeight());
    window->addAndMakeVisible (*editor);
    window->setOpaque (true);
    window->addToDesktop (0);
    window->setTopLeftPosition (screenPosition);
    window->setVisible (true);
    window->toFront (true);
}

PluginWindow::~PluginWindow()
{
    // The editor is detached and destroyed first, while its parent window still exists.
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
    return getScreenBounds().getPosition() + editorPosition;
}

void pumpMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The condition is tested before the clock, so one that already holds succeeds without
    // dispatching anything.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    return true;
}

} // namespace emberline
