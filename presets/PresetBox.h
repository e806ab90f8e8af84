#pragma once

#include "presets/ProcessorPresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The preset bar's combo box: the preset folder as a menu, the current name with a "*" while modified. */
class PresetBox : public juce::ComboBox, public juce::ValueTree::Listener
{
public:
    explicit PresetBox (ProcessorPresetManager& presetManager);
    ~PresetBox() override;

    /** Binds the two values to the properties of the state tree now in place. */
    void bindStateValues();

    /** Rebuilds the menu from the preset folder and shows the current name. */
    void refresh();

    void saveCurrent();
    void deleteSelected();
    void selectPrevious();
    void selectNext();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    void fillMenu (juce::PopupMenu& menu, const juce::File& folder);
    void loadSelected();
    juce::ValueTree& state() const;

    ProcessorPresetManager& presetManager;
    bool isLoadingPreset = false;
    int nextItemId = 1;
    const juce::File presetFolder;
    const juce::String presetExtension;
    juce::Value presetModifiedValue;
    juce::Value currentPresetValue;

    // Changes heard on another thread (a host's save or restore there), replayed on the message thread.
    struct ForwardedChanges : juce::AsyncUpdater
    {
        explicit ForwardedChanges (PresetBox& boxToUse) : box (boxToUse) {}
        void add (const juce::Identifier& property);
        void handleAsyncUpdate() override;

        PresetBox& box;
        juce::CriticalSection lock;
        juce::Array<juce::Identifier> properties;
    };

    ForwardedChanges forwardedChanges { *this };

    // Real paths of the folders that fillMenu is listing, outermost first: a link back to one of
    // them would make the scan endless.
    juce::StringArray foldersBeingListed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBox)
};
