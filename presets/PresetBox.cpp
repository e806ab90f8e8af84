/*
 * Shows the presets below a folder as a combo box with a submenu for each subfolder, and keeps it
 * in step with the plug-in's state tree. refresh rebuilds menu and path list together, so an
 * item's index is also the index of its file. Choosing an item ends in loadSelected; changes to
 * the tree come back through valueTreePropertyChanged, which sets the modified mark. The menu and
 * the flags belong to the message thread, and changes from other threads are forwarded to it.
 */
#include "presets/PresetBox.h"

#include <algorithm>
#include <filesystem>

namespace
{
// Resolves symbolic links, so that a folder reached by two routes gives one path. If that fails,
// the path is used as it stands.
juce::String realPathOf (const juce::File& folder)
{
    std::error_code error;
    const auto path = std::filesystem::canonical (std::filesystem::u8path (folder.getFullPathName().toStdString()),
                                                  error);

    return error ? folder.getFullPathName() : juce::String (juce::CharPointer_UTF8 (path.u8string().c_str()));
}

// Case is ignored by upper-casing each character; a path goes after the ones equal to it. The
// list is kept sorted, so the place is found by halving rather than by walking the whole list.
void insertSorted (juce::StringArray& paths, const juce::String& path)
{
    const auto place = std::upper_bound (paths.begin(), paths.end(), path,
                                         [] (const juce::String& newPath, const juce::String& listed)
                                         {
                                             // upper_bound passes the new path first and looks for
                                             // the first listed one greater than it. Inserting
                                             // /p/bass into /p/Alto, /p/Bass, /p/Cello gives place
                                             // 2, right after /p/Bass.
                                             return juce::CharacterFunctions::compareIgnoreCase (
                                                        newPath.getCharPointer(), listed.getCharPointer())
                                                    < 0;
                                         });

    paths.insert ((int) (place - paths.begin()), path);
}

// An index out of range, such as the -1 for no selection, gives an empty path.
juce::String pathAt (const juce::StringArray& paths, int index)
{
    return juce::isPositiveAndBelow (index, paths.size()) ? paths[index] : juce::String();
}
} // namespace

PresetBox::PresetBox (ProcessorPresetManager& manager)
    : juce::ComboBox (juce::String()),
      presetManager (manager),
      presetFolder (manager.getPresetFolder()),
      presetExtension (manager.getPresetExtension())
{
    setTextWhenNothingSelected ("No Preset Selected");
    setTextWhenNoChoicesAvailable ("No Presets In Directory");

    onChange = [this] { loadSelected(); };

    bindStateValues();
    state().addListener (this);
    refresh();
}

PresetBox::~PresetBox() { state().removeListener (this); }

// Returns a reference because JUCE keeps listeners with the ValueTree object, not with the data it
// points to: the listener must be added to and removed from this very object.
juce::ValueTree& PresetBox::state() const { return presetManager.getValueTreeState().state; }

// Ties both values to the tree that state() refers to at this moment. When state() is made to
// refer to another tree, they follow it only after another call. Updates are synchronous, so a
// write is seen at once.
void PresetBox::bindStateValues()
{
    currentPresetValue.referTo (state().getPropertyAsValue (presetManager.getCurrentPresetId(), nullptr, true));
    presetModifiedValue.referTo (state().getPropertyAsValue (presetManager.getPresetModifiedId(), nullptr, true));
}

// Rebuilds everything from the disk and then shows the name stored in the state. The text is set
// without a notification, so that showing a preset doesn't load it.
void PresetBox::refresh()
{
    presetManager.presetPaths.clear();

    // Leaves a change pending when something was shown; it runs later with whatever is selected then.
    clear (juce::sendNotificationAsync);

    fillMenu (*getRootMenu(), presetFolder);
    // Ready for the next rebuild. Ids start at 1, since JUCE reserves 0 for no selection.
    nextItemId = 1;

    setText (currentPresetValue.toString(), juce::dontSendNotification);

    if ((bool) presetModifiedValue.getValue())
        setText (getItemText (getSelectedItemIndex()) + "*", juce::dontSendNotification);
}

// Adds the folder's presets to the menu, descending into subfolders first. Ids and paths are
// handed out in the same step, so the path at index i belongs to the item with id i + 1. With A in
// the folder and B in a subfolder, B gets id 1 and path 0, A gets id 2 and path 1.
void PresetBox::fillMenu (juce::PopupMenu& menu, const juce::File& folder)
{
    const auto realPath = realPathOf (folder);

    // foldersBeingListed holds the chain of folders from the top down to this one. A link that
    // points back into the chain would recurse without end, so it is left empty.
    if (foldersBeingListed.contains (realPath))
        return;

    foldersBeingListed.add (realPath);

    juce::StringArray sortedPaths;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();

        if (file.hasFileExtension (presetExtension))
        {
            insertSorted (sortedPaths, file.getFullPathName());
        }
        else if (entry.isDirectory())
        {
            juce::PopupMenu subMenu;
            fillMenu (subMenu, file);
            menu.addSubMenu (file.getFileNameWithoutExtension(), subMenu, true);
        }
    }

    // Done after the loop, because the directory is read in no particular order and the presets
    // have to be sorted before they get their ids.
    for (const auto& path : sortedPaths)
    {
        menu.addItem (nextItemId++, juce::File (path).getFileNameWithoutExtension(), true, false);
        presetManager.presetPaths.add (path);
    }

    // Takes off this folder's own entry, which is last again once the calls for its subfolders
    // have returned. The same folder may therefore still appear in another branch.
    foldersBeingListed.remove (foldersBeingListed.size() - 1);
}

void PresetBox::saveCurrent()
{
    // A failed save left the folder and the state as they were; a refresh would leave a change
    // pending that loads the selected preset over the user's unsaved settings.
    if (presetManager.savePreset (this, juce::File()).wasOk())
        refresh();
}

void PresetBox::deleteSelected()
{
    const auto path = pathAt (presetManager.presetPaths, getSelectedItemIndex());

    if (path.isEmpty() || ! juce::File (path).existsAsFile())
        return;

    juce::File (path).deleteFile();

    // Both writes go to the state tree and come back through valueTreePropertyChanged. The file is
    // already deleted by then, so a refresh started from there no longer lists it.
    presetModifiedValue = false;
    currentPresetValue = juce::String();

    refresh();
    // Should this send a change, loadSelected finds index -1 and loads nothing.
    setSelectedItemIndex (-1, juce::sendNotificationSync);
}

void PresetBox::selectNext()
{
    const auto numItems = getNumItems();

    // Guards the remainder below against a division by zero. With 5 items, index 4 leads to 5 % 5
    // = 0, and no selection, -1, leads to 0 as well.
    if (numItems == 0)
        setSelectedItemIndex (-1, juce::sendNotificationAsync);
    else
        setSelectedItemIndex ((getSelectedItemIndex() + 1) % numItems, juce::sendNotificationAsync);
}

void PresetBox::selectPrevious()
{
    auto index = getSelectedItemIndex();

    // The first item and no selection both wrap round to the last one. With an empty list the
    // index becomes 0 and the call below selects -1, which is nothing.
    if (index <= 0)
        index = getNumItems();

    setSelectedItemIndex (index - 1, juce::sendNotificationAsync);
}

void PresetBox::loadSelected()
{
    // A load replaces the state tree, and none of its property changes is an edit of the preset.
    const juce::ScopedValueSetter<bool> loading (isLoadingPreset, true);

    const auto index = getSelectedItemIndex();

    if (index == -1)
        return;

    presetManager.loadPreset (juce::File (pathAt (presetManager.presetPaths, index)), this);
}

// May be called on any thread. A property that changes several times before the message thread
// gets to it is kept once.
void PresetBox::ForwardedChanges::add (const juce::Identifier& property)
{
    const juce::ScopedLock held (lock);
    properties.addIfNotAlreadyThere (property);
    triggerAsyncUpdate();
}

void PresetBox::ForwardedChanges::handleAsyncUpdate()
{
    juce::Array<juce::Identifier> heard;

    {
        // Holds the lock just for the swap, so that other threads can add changes while the
        // handlers below run.
        const juce::ScopedLock held (lock);
        heard.swapWith (properties);
    }

    for (const auto& property : heard)
        box.valueTreePropertyChanged (box.state(), property);
}

// Sorts a change into three kinds: the modified flag updates the text, a new current preset clears
// the flag and rebuilds the menu, and anything else counts as an edit. Only the property's name is
// used; values are read from the tree as it is now, which also suits forwarded changes that arrive
// late.
void PresetBox::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Comes before the test of isLoadingPreset, so that this flag is read on the message thread
    // only.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        forwardedChanges.add (property);
        return;
    }

    if (isLoadingPreset)
        return;

    const auto& currentPresetId = presetManager.getCurrentPresetId();
    const auto& presetModifiedId = presetManager.getPresetModifiedId();
    auto& root = state();

    if (property == presetModifiedId)
    {
        if ((bool) root.getProperty (presetModifiedId))
            setText (getItemText (getSelectedItemIndex()) + "*", juce::dontSendNotification);
        else
            setText (root.getProperty (currentPresetId).toString(), juce::sendNotificationAsync);
    }
    else if (property == currentPresetId)
    {
        root.setProperty (presetModifiedId, false, nullptr);
        refresh();
    }
    else if (! (bool) root.getProperty (presetModifiedId))
    {
        // Setting the flag calls this method again, and that call appends the asterisk: the first
        // edit turns Init into Init*. Later edits find the flag set and write nothing.
        root.setProperty (presetModifiedId, true, nullptr);
    }
}
