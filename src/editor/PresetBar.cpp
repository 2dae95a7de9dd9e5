#include "editor/PresetBar.h"

#include "editor/HVXPalette.h"
#include "presets/PresetManager.h"

namespace
{
// Ids up to this one are factory presets (index + 1); user presets follow from firstUserItemId.
constexpr int lastFactoryItemId = 1000;
constexpr int firstUserItemId = 1001;
} // namespace

PresetBar::PresetBar (PresetManager& presets)
    : presetManager (presets)
{
    // Clicks between the controls reach the window, as on the background around them.
    setInterceptsMouseClicks (false, true);

    presetBox.setTextWhenNothingSelected ("Custom");
    presetBox.setTooltip ("Presets de fabrica y de usuario");
    presetBox.onChange = [this] { onPresetSelected(); };

    for (auto* c : std::initializer_list<juce::Component*> { &presetBox, &prevPresetButton, &nextPresetButton,
                                                             &savePresetButton, &deletePresetButton })
        addAndMakeVisible (c);

    prevPresetButton.setTooltip ("Preset anterior");
    nextPresetButton.setTooltip ("Preset siguiente");
    savePresetButton.setTooltip ("Guardar preset de usuario");
    deletePresetButton.setTooltip ("Borrar preset de usuario");

    // A click must leave the focus in the name editor: taking it would close the
    // editor on mouse-down and turn a click on "OK" into a fresh "SAVE".
    for (auto* button : { &prevPresetButton, &nextPresetButton, &savePresetButton, &deletePresetButton })
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
    }

    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (+1); };
    savePresetButton.onClick = [this] { onSaveClicked(); };
    deletePresetButton.onClick = [this] { onDeleteClicked(); };

    presetNameEditor.setFont (HVX::makeFont (14.0f, true, 0.0f));
    presetNameEditor.setJustification (juce::Justification::centredLeft);
    presetNameEditor.setSelectAllWhenFocused (true);
    presetNameEditor.setTextToShowWhenEmpty ("Preset name...", HVX::Col::metalDark.withAlpha (0.6f));
    presetNameEditor.setInputRestrictions (40);
    presetNameEditor.onReturnKey = [this] { commitSave(); };
    presetNameEditor.onEscapeKey = [this] { hideSaveEditor(); };
    presetNameEditor.onFocusLost = [this] { hideSaveEditor(); };
    addChildComponent (presetNameEditor);

    seenRestores = presetManager.restoredNameCount();
    refreshPresetList();
}

PresetBar::~PresetBar() = default;

// From the right: DELETE, SAVE, ">"; "<" on the left; the box in between.
void PresetBar::resized()
{
    auto bar = getLocalBounds();
    deletePresetButton.setBounds (bar.removeFromRight (92));
    bar.removeFromRight (6);
    savePresetButton.setBounds (bar.removeFromRight (72));
    bar.removeFromRight (12);
    prevPresetButton.setBounds (bar.removeFromLeft (34));
    nextPresetButton.setBounds (bar.removeFromRight (34));
    presetBox.setBounds (bar.reduced (6, 0));
    presetNameEditor.setBounds (presetBox.getBounds());
}

void PresetBar::tick()
{
    if (deleteCountdown > 0 && --deleteCountdown == 0)
    {
        deleteArmed = false;
        deletePresetButton.setButtonText ("DELETE");
    }

    if (saveFeedbackCountdown > 0 && --saveFeedbackCountdown == 0)
        savePresetButton.setButtonText ("SAVE");

    followRestoredState();
}

void PresetBar::followRestoredState()
{
    const auto restores = presetManager.restoredNameCount();

    if (restores == seenRestores)
        return;

    seenRestores = restores;
    disarmDelete();

    // Shown, not applied: the restored state already holds its values.
    if (presetBox.getText() != presetManager.currentPresetName())
        selectCurrentPresetInBox();
}

void PresetBar::disarmDelete()
{
    if (! deleteArmed)
        return;

    deleteArmed = false;
    deleteCountdown = 0;
    deletePresetButton.setButtonText ("DELETE");
}

void PresetBar::refreshPresetList()
{
    auto& presets = presetManager;

    presetBox.clear (juce::dontSendNotification);
    presetBox.addSectionHeading ("FACTORY");

    const auto& factory = PresetManager::factory();

    for (size_t k = 0; k < factory.size(); ++k)
        presetBox.addItem (juce::String::fromUTF8 (factory[k].name), (int) k + 1);

    userPresets = presets.listUserPresets();

    if (! userPresets.empty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("USER");

        for (size_t j = 0; j < userPresets.size(); ++j)
            presetBox.addItem (userPresets[j].name, firstUserItemId + (int) j);
    }

    selectCurrentPresetInBox();
}

void PresetBar::selectCurrentPresetInBox()
{
    const auto name = presetManager.currentPresetName();

    // One pass over the menu: the box's own lookups by index each walk it from the top.
    // Factory items come first, so they win over a user preset of the same name.
    int index = 0;

    for (juce::PopupMenu::MenuItemIterator it (*presetBox.getRootMenu(), true); it.next();)
    {
        const auto& item = it.getItem();

        if (item.itemID == 0)
            continue;

        if (item.text == name)
        {
            presetBox.setSelectedItemIndex (index, juce::dontSendNotification);
            return;
        }

        ++index;
    }

    presetBox.setSelectedId (0, juce::dontSendNotification);
}

void PresetBar::stepPreset (int delta)
{
    const auto n = presetBox.getNumItems();

    if (n == 0)
        return;

    const auto i = presetBox.getSelectedItemIndex();
    const auto next = i < 0 ? (delta <= 0 ? n - 1 : 0) : ((i + delta) % n + n) % n;

    presetBox.setSelectedItemIndex (next, juce::sendNotificationSync);
}

void PresetBar::onPresetSelected()
{
    auto& presets = presetManager;
    const auto id = presetBox.getSelectedId();

    if (id <= 0)
        return;

    disarmDelete();

    const auto user = (size_t) (id - firstUserItemId);

    // The file listed under the item's name: reading it again checks it is still a
    // preset, so a step costs no listing of the folder.
    if (id <= lastFactoryItemId)
        presets.applyFactory (id - 1);
    else if (user < userPresets.size())
        presets.loadUserPreset (userPresets[user].file);
}

void PresetBar::onSaveClicked()
{
    if (presetNameEditor.isVisible())
    {
        commitSave();
        return;
    }

    auto& presets = presetManager;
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

void PresetBar::commitSave()
{
    const auto typed = presetNameEditor.getText();

    closeNameEditor();

    if (! presetManager.saveUserPreset (typed))
        return;

    disarmDelete();
    refreshPresetList();
    saveFeedbackCountdown = savedCaptionTicks;
    savePresetButton.setButtonText ("SAVED!");
    repaint();
}

void PresetBar::hideSaveEditor()
{
    // The focus loss that follows a commit arrives later, as a posted message: by then
    // the editor is hidden and "SAVED!" must stay.
    if (! presetNameEditor.isVisible())
        return;

    closeNameEditor();
}

void PresetBar::closeNameEditor()
{
    // A focused component that hides hands the focus to its parent, which here would
    // pass it on to the preset box, whose arrow keys load presets: the window takes it.
    if (presetNameEditor.hasKeyboardFocus (true))
        if (auto* window = getParentComponent())
            window->grabKeyboardFocus();

    presetNameEditor.setVisible (false);
    savePresetButton.setButtonText ("SAVE");
}

void PresetBar::onDeleteClicked()
{
    auto& presets = presetManager;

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
