/*
 * Checks the preset box against real files and a real processor: what its menu lists, what it
 * shows and selects, and how choosing, deleting and saving act on the files and the state. A test
 * puts presets into the folder, makes a box on the processor's manager, acts on it, then compares
 * the menu, the selection and two properties of the state tree, the preset's name and its modified
 * mark. The box follows those properties at once, but a load started by a selection waits until
 * the message loop runs.
 */
#include "tests/presets/PresetTestSupport.h"
#include "processor/ParameterIds.h"
#include "tests/support/SkipOnWindows.h"

using namespace corvalin::test;

namespace
{
// The menu as text: items "name:id", sub-menus "name{...}", in menu order.
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray entries;

    // The iterator stays on one level, so sub-menus are reached by the recursion below. Item x (id
    // 1) in the sub-menu Sub, followed by A (id 2), gives "Sub{x:1} A:2"; a sub-menu without items
    // gives "Empty{}".
    for (juce::PopupMenu::MenuItemIterator iterator (menu); iterator.next();)
    {
        const auto& item = iterator.getItem();

        if (item.subMenu != nullptr)
            entries.add (item.text + "{" + describe (*item.subMenu) + "}");
        else
            entries.add (item.text + ":" + juce::String (item.itemID));
    }

    return entries.joinIntoString (" ");
}

class BoxTest : public PresetFolderTest
{
protected:
    void SetUp() override
    {
        // Emptying the folder after the processor is made would also remove the Default preset
        // that the tests expect to find there.
        PresetFolderTest::SetUp();
        processor = std::make_unique<TestProcessor>();
    }

    void TearDown() override
    {
        processor.reset();
        PresetFolderTest::TearDown();
    }

    ProcessorPresetManager& manager() { return processor->getPresetManager(); }
    // Refers to the member itself, not a copy: a load puts another tree into it, so each call
    // reads the tree then in use.
    juce::ValueTree& state() { return processor->getValueTreeState().state; }
    juce::var stateName() { return state().getProperty ("Current_Selected_Preset"); }
    juce::var stateModified() { return state().getProperty ("Preset_Has_Been_Modified"); }

    /** With '/' between folders on every platform. */
    juce::StringArray relativePresetPaths()
    {
        juce::StringArray paths;

        for (const auto& path : manager().presetPaths)
            paths.add (juce::File (path).getRelativePathFrom (presetFolder()).replaceCharacter ('\\', '/'));

        return paths;
    }

    // Without a stored name the preset carries its file's name: "Sub/x.vtz" stores "x". The rest
    // is a copy of the processor's present state, marked unmodified, with compKnob at 1. Missing
    // folders are created.
    void writePreset (const juce::String& relativePath, const juce::String& storedName = {})
    {
        const auto file = presetFolder().getChildFile (relativePath);
        const auto name = storedName.isEmpty() ? file.getFileNameWithoutExtension() : storedName;
        writeFile (file, presetBlob (*processor, name, ParameterIds::compKnob, 1.0));
    }

    // A pointer, so that the processor is made only after the folder is emptied and goes before
    // the folder is removed.
    std::unique_ptr<TestProcessor> processor;
};

// Counts the loads that replace the state tree.
struct StateReplacementCounter : juce::ValueTree::Listener
{
    explicit StateReplacementCounter (juce::ValueTree& treeToWatch) : tree (treeToWatch) { tree.addListener (this); }
    ~StateReplacementCounter() override { tree.removeListener (this); }
    void valueTreeRedirected (juce::ValueTree&) override { ++count; }

    // A reference, because a redirect is reported only to listeners of the very ValueTree object
    // that is assigned to; a copy would share the data but miss the redirect. The tree must
    // outlive the counter, whose destructor unregisters from it.
    juce::ValueTree& tree;
    int count = 0;
};
} // namespace

TEST_F (BoxTest, MenuListsSubFoldersFirstThenPresetsSortedByFullPathIgnoringCase)
{
    // Ids run from 1 through sub-menus and top level alike and match the positions in paths: in
    // the mixed folder x is 1 and Default, the fifth path, is 5. Folders take no id, so Default
    // after an empty folder is still 1.
    const struct
    {
        const char* name;
        juce::StringArray presets, folders, otherFiles;
        const char* menu;
        juce::StringArray paths;
    } cases[] = {
        { "mixed folder",
          { "b.vtz", "A.vtz", "Default 2.vtz", "Sub/x.vtz" },
          {},
          { "notes.txt" },
          "Sub{x:1} A:2 b:3 Default 2:4 Default:5",
          { "Sub/x.vtz", "A.vtz", "b.vtz", "Default 2.vtz", "Default.vtz" } },
        { "empty sub-folder", {}, { "Empty" }, {}, "Empty{} Default:1", { "Default.vtz" } },
        { "sub-folder with a dot", { "My.Folder/y.vtz" }, {}, {}, "My{y:1} Default:2", { "My.Folder/y.vtz", "Default.vtz" } },
        { "upper-case extension and hidden file",
          { "Zed.VTZ", ".hidden.vtz" },
          {},
          {},
          ".hidden:1 Default:2 Zed:3",
          { ".hidden.vtz", "Default.vtz", "Zed.VTZ" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One processor serves all the cases, so the presets of the case before must go. Default
        // is then written by hand, since making a box does not bring it back.
        presetFolder().deleteRecursively();
        writeFile (presetFolder().getChildFile ("Default.vtz"), stateBlobOf (*processor));

        for (const auto& preset : c.presets)
            writePreset (preset);

        for (const auto& folder : c.folders)
            ASSERT_TRUE (presetFolder().getChildFile (folder).createDirectory().wasOk());

        for (const auto& file : c.otherFiles)
            writeFile (presetFolder().getChildFile (file), "text");

        PresetBox box (manager());

        EXPECT_EQ (describe (*box.getRootMenu()), c.menu);
        EXPECT_EQ (relativePresetPaths(), c.paths);
        EXPECT_EQ (box.getText(), "Default");
        // The text alone would not prove a selection: the box also shows a name that matches no
        // item.
        EXPECT_EQ (box.getItemText (box.getSelectedItemIndex()), "Default");
    }
}

TEST_F (BoxTest, ACycleOfFolderLinksEndsTheScan)
{
    CORVALIN_SKIP_ON_WINDOWS ("Windows makes folder links only for administrators or in developer mode, "
                              "and Wine 8.0 makes none");
    const struct
    {
        const char* name;
        const char* link;
        juce::File target;
    } cases[] = {
        { "link back to the preset folder", "Sub/Back", presetFolder() },
        { "link to its own folder", "Sub/Back", presetFolder().getChildFile ("Sub") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Removes a link without following it; followed, the first case's link would lead the
        // delete through the whole preset folder.
        presetFolder().getChildFile ("Sub").deleteRecursively();
        writePreset ("Sub/x.vtz");
        // Called on the target, with the link to create as the argument. Sub must exist by now,
        // which the preset written into it ensures.
        ASSERT_TRUE (c.target.createSymbolicLink (presetFolder().getChildFile (c.link), true));

        PresetBox box (manager());

        // The link still gets a sub-menu, but an empty one, so x is listed once and Default keeps
        // id 2.
        EXPECT_EQ (describe (*box.getRootMenu()), "Sub{Back{} x:1} Default:2");
        EXPECT_EQ (relativePresetPaths(), juce::StringArray ("Sub/x.vtz", "Default.vtz"));
    }
}

TEST_F (BoxTest, WhileModifiedTheBoxShowsAStarAndSelectsNothing)
{
    writePreset ("A.vtz");
    writePreset ("Z.vtz");

    // The indices follow the sorted order: A is 0, Default 1, Z 2.
    const struct
    {
        const char* name;
        std::function<void (PresetBox&)> action;
        int selectedIndex;
    } cases[] = {
        { "delete does nothing", [] (PresetBox& box) { box.deleteSelected(); }, -1 },
        { "next selects the first item", [] (PresetBox& box) { box.selectNext(); }, 0 },
        { "previous selects the last item", [] (PresetBox& box) { box.selectPrevious(); }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The case before left the mark set, and the box must begin with Default selected.
        state().setProperty ("Preset_Has_Been_Modified", false, nullptr);
        PresetBox box (manager());
        ASSERT_EQ (box.getSelectedItemIndex(), 1);

        state().setProperty ("Preset_Has_Been_Modified", true, nullptr);
        EXPECT_EQ (box.getText(), "Default*");
        EXPECT_EQ (box.getSelectedItemIndex(), -1);

        c.action (box);

        EXPECT_EQ (box.getSelectedItemIndex(), c.selectedIndex);
        EXPECT_EQ (fileNamesIn (presetFolder()), juce::StringArray ("A.vtz", "Default.vtz", "Z.vtz"));
        // The message loop has not run since the action, so even where an item is now selected its
        // preset is not loaded and the name stays.
        EXPECT_EQ (stateName(), juce::var ("Default"));
    }
}

TEST_F (BoxTest, ANameThatMatchesNoItemIsShownWithNothingSelected)
{
    PresetBox box (manager());

    state().setProperty ("Current_Selected_Preset", "Saved Elsewhere", nullptr);
    EXPECT_EQ (box.getText(), "Saved Elsewhere");
    EXPECT_EQ (box.getSelectedItemIndex(), -1);

    // With no item selected the star stands alone; the name held by the state is not put before
    // it.
    setStateValue (*processor, ParameterIds::compKnob, 2.0);
    EXPECT_EQ (box.getText(), "*");
    EXPECT_EQ (stateModified(), juce::var (true));
}

TEST_F (BoxTest, DeletingTheSelectedPresetRemovesItsFileAndClearsTheName)
{
    writePreset ("A.vtz");
    PresetBox box (manager());
    ASSERT_EQ (box.getItemText (box.getSelectedItemIndex()), "Default");

    box.deleteSelected();

    EXPECT_FALSE (presetFolder().getChildFile ("Default.vtz").exists());
    EXPECT_EQ (describe (*box.getRootMenu()), "A:1");
    EXPECT_EQ (relativePresetPaths(), juce::StringArray ("A.vtz"));
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
    EXPECT_EQ (stateName(), juce::var (""));
    EXPECT_EQ (stateModified(), juce::var (false));
}

TEST_F (BoxTest, ChoosingAnItemLoadsItWithoutMarkingItModifiedAndRebindsTheBox)
{
    // A value beyond the parameter's range is clamped, and the parameter tree writes the clamped
    // value back into the new tree while the load runs.
    writeFile (presetFolder().getChildFile ("Chosen.vtz"),
               presetBlob (*processor, "Stored Name", ParameterIds::compKnob, 50.0));

    PresetBox box (manager());
    ASSERT_EQ (describe (*box.getRootMenu()), "Chosen:1 Default:2");

    box.setSelectedId (1); // as a pick from the pop-up does
    // The stored name differs from the file's name, so it can only have come from the loaded file.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return stateName() == juce::var ("Stored Name"); }));

    EXPECT_FLOAT_EQ (parameterValue (*processor, ParameterIds::compKnob), 10.0f);
    EXPECT_EQ (stateModified(), juce::var (false));
    // After the load the box still shows the item's text, taken from the file name, not the name
    // in the state.
    EXPECT_EQ (box.getText(), "Chosen");

    // Bound to the old tree, the box would show the old name here.
    box.refresh();
    EXPECT_EQ (box.getText(), "Stored Name");
}

TEST_F (BoxTest, AParameterMovedByTheHostMarksThePresetModifiedOnceCopiedIntoTheState)
{
    PresetBox box (manager());
    auto* parameter = processor->getValueTreeState().getParameter (ParameterIds::compKnob);

    // The value is normalised, from 0 to 1. The parameter changes at once, but the parameter tree
    // copies it into the state later, from a timer on the message loop, so the mark is still off
    // just after.
    parameter->setValueNotifyingHost (0.5f);
    EXPECT_EQ (stateModified(), juce::var (false));

    ASSERT_TRUE (runMessageLoopUntil ([&] { return (bool) stateModified(); }));
    EXPECT_EQ (box.getText(), "Default*");
    EXPECT_EQ (box.getSelectedItemIndex(), -1);
}

TEST_F (BoxTest, NextAndPreviousWrapAround)
{
    writePreset ("A.vtz");
    writePreset ("B.vtz");

    const struct
    {
        const char* name;
        bool withItems;
        int from;
        bool next;
        int to;
    } cases[] = {
        { "next from the last", true, 2, true, 0 },
        { "next from the middle", true, 1, true, 2 },
        { "next from nothing", true, -1, true, 0 },
        { "previous from the first", true, 0, false, 2 },
        { "previous from the middle", true, 1, false, 0 },
        { "previous from nothing", true, -1, false, 2 },
        { "next without items", false, -1, true, -1 },
        { "previous without items", false, -1, false, -1 },
    };

    // The cases without items come last: they empty the folder.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Nothing creates the folder again, so a later case with items would find none.
        if (! c.withItems)
            presetFolder().deleteRecursively();

        PresetBox box (manager());
        // Sets the starting point without a notification, so that it starts no load; -1 clears the
        // selection.
        box.setSelectedItemIndex (c.from, juce::dontSendNotification);

        if (c.next)
            box.selectNext();
        else
            box.selectPrevious();

        EXPECT_EQ (box.getSelectedItemIndex(), c.to);
    }
}

TEST_F (BoxTest, AfterASaveThePendingNotificationLoadsTheSavedFileOnce)
{
    PresetBox box (manager());
    ASSERT_EQ (box.getText(), "Default");

    const auto file = presetFolder().getChildFile ("Mine.vtz");
    // As a local it is destroyed before the fixture's processor, so the manager still exists when
    // the destructor gives it back the refusing functions.
    ScriptedChooser chooser;
    chooser.answer = file;
    chooser.attachTo (manager());

    StateReplacementCounter loads (state());
    box.saveCurrent();

    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (box.getText(), "Mine");
    EXPECT_EQ (loads.count, 0);

    // What the pending load reads shows that it reads this file.
    writeFile (file, presetBlob (*processor, "Mine", ParameterIds::compKnob, 7.0));

    ASSERT_TRUE (runMessageLoopUntil ([&] { return loads.count > 0; }));
    // Keeps the loop running after the first load, so that a second one would have time to show up
    // in the count.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (loads.count, 1);
    // Only the rewritten file holds 7, so the load read the file after the save and not an earlier
    // copy.
    EXPECT_FLOAT_EQ (parameterValue (*processor, ParameterIds::compKnob), 7.0f);
    EXPECT_EQ (stateName(), juce::var ("Mine"));
    EXPECT_EQ (box.getText(), "Mine");
}

// A save that is refused after the overwrite question keeps what the user set: the parameters,
// the name and the mark stay, nothing reloads the old file, and an alert says why.
TEST_F (BoxTest, AFailedSaveKeepsTheUsersSettingsAndSaysWhy)
{
    for (const auto& c : refusedWrites)
    {
        SCOPED_TRACE (c.name);
        const auto file = presetFolder().getChildFile ("A.vtz");
        const auto stored = presetBlob (*processor, "A", ParameterIds::compKnob, 9.0);
        writeFile (file, stored);
        // Starts each case from an unmodified A, as the one before leaves it modified. The stored
        // 9 would replace the 3.3 set below if the old file were loaded again.
        manager().loadPreset (file, nullptr);

        PresetBox box (manager());
        ASSERT_EQ (box.getText(), "A");

        setStateValue (*processor, ParameterIds::compKnob, 3.3);
        setStateValue (*processor, ParameterIds::biasKnob, 0.45);
        ASSERT_EQ (box.getText(), "A*");

        ScriptedChooser chooser;
        chooser.answer = file;
        chooser.attachTo (manager());
        {
            // The refusal ends with this scope, before the message loop runs, so a pending load
            // could read the file and would be noticed.
            const ScopedRefusedWrite refused (c.kind, file);
            box.saveCurrent();
        }

        // Whatever the save left pending has run by now.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        EXPECT_FLOAT_EQ (parameterValue (*processor, ParameterIds::compKnob), 3.3f);
        EXPECT_FLOAT_EQ (parameterValue (*processor, ParameterIds::biasKnob), 0.45f);
        EXPECT_EQ (stateName(), juce::var ("A"));
        EXPECT_EQ (stateModified(), juce::var (true));
        EXPECT_EQ (box.getText(), "A*");
        // Holds for the write cut short as well: the 64 bytes that the limit lets through must not
        // replace the old preset.
        EXPECT_EQ (bytesOf (file), stored);

        // Stops the test when there is no alert, since front() on an empty vector is undefined.
        ASSERT_EQ (chooser.alerts.size(), 1u);
        EXPECT_FALSE (chooser.alerts.front().isQuestion);
        EXPECT_EQ (chooser.alerts.front().title, "Preset not saved");
    }
}
