#include "editor/PluginEditor.h"

#include "PluginProcessor.h"

namespace
{
// Ids up to this one are factory presets (index + 1); user presets follow from firstUserItemId.
constexpr int lastFactoryItemId = 1000;
constexpr int firstUserItemId = 1001;
} // namespace

void SaturatorEditor::refreshPresetList()
{
    auto& presets = processorRef.presetManager;

    presetBox.clear (juce::dontSendNotification);
    presetBox.addSectionHeading ("FACTORY");

    const auto& factory = PresetManager::factory();

    for (size_t k = 0; k < factory.size(); ++k)
        presetBox.addItem (juce::String::fromUTF8 (factory[k].name), (int) k + 1);

    const auto userPresets = presets.listUserPresets();

    if (! userPresets.empty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("USER");

        for (size_t j = 0; j < userPresets.size(); ++j)
            presetBox.addItem (userPresets[j].name, firstUserItemId + (int) j);
    }

    selectCurrentPresetInBox();
}

void SaturatorEditor::selectCurrentPresetInBox()
{
    const auto name = processorRef.presetManager.currentPresetName();

    // Factory items come first, so they win over a user preset of the same name.
    for (int i = 0; i < presetBox.getNumItems(); ++i)
    {
        if (presetBox.getItemText (i) == name)
        {
            presetBox.setSelectedItemIndex (i, juce::dontSendNotification);
            return;
        }
    }

    presetBox.setSelectedId (0, juce::dontSendNotification);
}

void SaturatorEditor::stepPreset (int delta)
{
    const auto n = presetBox.getNumItems();

    if (n == 0)
        return;

    const auto i = presetBox.getSelectedItemIndex();
    const auto next = i < 0 ? (delta <= 0 ? n - 1 : 0) : ((i + delta) % n + n) % n;

    presetBox.setSelectedItemIndex (next, juce::sendNotificationSync);
}

void SaturatorEditor::onPresetSelected()
{
    auto& presets = processorRef.presetManager;
    const auto id = presetBox.getSelectedId();

    if (id <= 0)
        return;

    if (id <= lastFactoryItemId)
        presets.applyFactory (id - 1);
    else
        presets.loadUserPreset (presets.findUserPresetFile (presetBox.getText()));
}

void SaturatorEditor::onSaveClicked()
{
    if (presetNameEditor.isVisible())
    {
        commitSave();
        return;
    }

    auto& presets = processorRef.presetManager;
    const auto current = presets.currentPresetName();
    const auto isUserPreset = presets.findUserPresetFile (current) != juce::File();

    presetNameEditor.setBounds (presetBox.getBounds());
    presetNameEditor.setText (isUserPreset ? current : juce::String ("My Preset"), false);
    presetNameEditor.setVisible (true);
    presetNameEditor.toFront (true);
    presetNameEditor.grabKeyboardFocus();
    presetNameEditor.selectAll();
    savePresetButton.setButtonText ("OK");
}

void SaturatorEditor::commitSave()
{
    const auto typed = presetNameEditor.getText();

    presetNameEditor.setVisible (false);
    savePresetButton.setButtonText ("SAVE");

    if (! processorRef.presetManager.saveUserPreset (typed))
        return;

    refreshPresetList();
    saveFeedbackCountdown = savedCaptionTicks;
    savePresetButton.setButtonText ("SAVED!");
    repaint (presetBarArea);
}

void SaturatorEditor::hideSaveEditor()
{
    // The focus loss that follows a commit arrives later, as a posted message: by then
    // the editor is hidden and "SAVED!" must stay.
    if (! presetNameEditor.isVisible())
        return;

    presetNameEditor.setVisible (false);
    savePresetButton.setButtonText ("SAVE");
}

void SaturatorEditor::onDeleteClicked()
{
    auto& presets = processorRef.presetManager;

    if (presets.findUserPresetFile (presets.currentPresetName()) == juce::File())
    {
        deletePresetButton.setButtonText ("USER ONLY");
        deleteArmed = false;
        deleteCountdown = userOnlyCaptionTicks;
        return;
    }

    if (deleteArmed)
    {
        presets.deleteCurrentUserPreset();
        deleteArmed = false;
        deleteCountdown = 0;
        deletePresetButton.setButtonText ("DELETE");
        refreshPresetList();
        return;
    }

    deleteArmed = true;
    deleteCountdown = deleteConfirmTicks;
    deletePresetButton.setButtonText ("SURE?");
}
