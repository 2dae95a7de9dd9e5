#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "presets/PresetManager.h"

// The preset bar: the preset box between "<" and ">", SAVE with its name editor over
// the box, and a two-step DELETE. It owns its widgets, their transient captions and
// countdowns; the window gives it one rectangle and the ticks of its 30 Hz timer.
class PresetBar : public juce::Component
{
public:
    explicit PresetBar (PresetManager& presets);
    ~PresetBar() override;

    void resized() override;

    // One tick of the window's timer: the transient captions count down, and the box
    // follows a state the host restored since the last tick.
    void tick();

    void refreshPresetList();
    void selectCurrentPresetInBox();
    void stepPreset (int delta);
    void onPresetSelected();
    void onSaveClicked();
    void commitSave();
    void hideSaveEditor();
    void onDeleteClicked();

    // Transient captions, in ticks of the 30 Hz timer.
    static constexpr int savedCaptionTicks = 30;
    static constexpr int userOnlyCaptionTicks = 45;
    static constexpr int deleteConfirmTicks = 90;

    // What the bar holds, for tools and tests that look at it or drive it as a user would.
    juce::ComboBox& getPresetBox() { return presetBox; }
    juce::TextButton& getPrevPresetButton() { return prevPresetButton; }
    juce::TextButton& getNextPresetButton() { return nextPresetButton; }
    juce::TextButton& getSavePresetButton() { return savePresetButton; }
    juce::TextButton& getDeletePresetButton() { return deletePresetButton; }
    juce::TextEditor& getPresetNameEditor() { return presetNameEditor; }
    int getDeleteCountdown() const noexcept { return deleteCountdown; }
    bool isDeleteArmed() const noexcept { return deleteArmed; }
    int getSaveFeedbackCountdown() const noexcept { return saveFeedbackCountdown; }

private:
    // A confirmation belongs to the preset it was asked for: any change of the current
    // preset takes it back.
    void disarmDelete();
    void closeNameEditor();
    void followRestoredState();

    PresetManager& presetManager;

    juce::ComboBox presetBox;
    juce::TextButton prevPresetButton { "<" }, nextPresetButton { ">" }, savePresetButton { "SAVE" },
        deletePresetButton { "DELETE" };
    juce::TextEditor presetNameEditor;

    // The user presets the box lists, in its order, as the last rebuild found them.
    std::vector<UserPreset> userPresets;

    int deleteCountdown = 0;
    bool deleteArmed = false;
    int saveFeedbackCountdown = 0;
    unsigned int seenRestores = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
