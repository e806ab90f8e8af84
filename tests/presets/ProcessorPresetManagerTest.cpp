/*
 * Drives a processor's preset manager through creating, saving and loading preset files, and
 * compares bytes on disk with the processor's serialised state. Each test works on two shared
 * things: the preset folder, and the state tree with its current name and modified flag. Building
 * a TestProcessor already writes Default.vtz, so the order of folder clean-up, file setup and
 * construction matters. Dialogs are replaced by a ScriptedChooser, attached before the call under
 * test, which gives a prepared answer and records requests and alerts for the checks afterwards.
 */
#include "tests/presets/PresetTestSupport.h"
#include "processor/ParameterIds.h"

using namespace corvalin::test;

namespace
{
using ManagerTest = PresetFolderTest;

// Asks the processor for its folder instead of the fixture's presetFolder(). The tests that list
// presetFolder() and expect Default.vtz there therefore also require both to be the same place.
juce::File defaultPresetFile() { return GuipluginAudioProcessor::getPresetFolder().getChildFile ("Default.vtz"); }

} // namespace

TEST_F (ManagerTest, FirstConstructionCreatesTheFolderAndADefaultPresetHoldingTheDefaultState)
{
    for (const bool folderExistsEmpty : { false, true })
    {
        SCOPED_TRACE (folderExistsEmpty ? "empty folder" : "missing folder");
        // The second pass needs this: without it, the Default.vtz written by the first pass would
        // still be there and the folder would not be empty.
        removeDocumentsFolder();

        if (folderExistsEmpty)
        {
            ASSERT_TRUE (presetFolder().createDirectory().wasOk());
        }

        TestProcessor processor;

        ASSERT_TRUE (defaultPresetFile().existsAsFile());
        // The exact list also rules out a temporary file left beside the preset.
        EXPECT_EQ (fileNamesIn (presetFolder()), juce::StringArray ("Default.vtz"));
        EXPECT_EQ (bytesOf (defaultPresetFile()), stateBlobOf (processor));

        // Equal bytes only show that file and session agree. Decoding the file as well lets the
        // loop below check that both hold the right name and flag.
        const auto stored = treeOf (bytesOf (defaultPresetFile()));
        const auto& state = processor.getValueTreeState().state;

        for (const auto& tree : { stored, state })
        {
            EXPECT_EQ (tree.getProperty ("Current_Selected_Preset"), juce::var ("Default"));
            // The type is checked first because a missing property converts to false, so the next
            // check alone would accept a tree without the flag.
            EXPECT_TRUE (tree.getProperty ("Preset_Has_Been_Modified").isBool());
            EXPECT_FALSE ((bool) tree.getProperty ("Preset_Has_Been_Modified"));
        }

        // The parameter loop below looks up known ids and would not notice a surplus child; the
        // count does. It has to be changed together with the stored state's layout.
        EXPECT_EQ (stored.getNumChildren(), 17);

        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            const auto child = stored.getChildWithProperty ("id", ranged->paramID);
            // JUCE gives a parameter's default on the 0 to 1 scale while the tree stores the plain
            // value, so the default is converted before comparing.
            EXPECT_FLOAT_EQ ((float) child.getProperty ("value"), ranged->convertFrom0to1 (ranged->getDefaultValue()))
                << ranged->paramID;
        }
    }
}

// Whatever the file holds, valid or not, construction must leave its bytes alone and start the
// session under the default name.
TEST_F (ManagerTest, AnExistingDefaultPresetIsNeverRewritten)
{
    juce::MemoryBlock otherState;
    {
        // This processor lives only in the inner block, so it is gone before the cases start; only
        // the blob it helped to make is kept.
        TestProcessor processor;
        otherState = presetBlob (processor, "Other", ParameterIds::lpfKnob, 1000.0);
    }

    const struct
    {
        const char* name;
        // The text case passes its length, 12, so the block holds the characters without the
        // terminating zero.
        juce::MemoryBlock content;
    } cases[] = {
        { "another state", otherState },
        { "text", juce::MemoryBlock ("not a preset", 12) },
        { "empty file", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Has to come before the construction below, since the manager must find the file already
        // there. It replaces the Default.vtz that the earlier processor left.
        writeFile (defaultPresetFile(), c.content);

        TestProcessor processor;

        EXPECT_EQ (bytesOf (defaultPresetFile()), c.content);
        // The first case's file was made under the name "Other", so "Default" here shows that the
        // session did not take its name from the file.
        EXPECT_EQ (processor.getValueTreeState().state.getProperty ("Current_Selected_Preset"), juce::var ("Default"));
        EXPECT_EQ (processor.getValueTreeState().state.getProperty ("Preset_Has_Been_Modified"), juce::var (false));
    }
}

TEST_F (ManagerTest, SaveDialogSuggestsNewPresetOrItsFirstFreeNumberedVariantAndDismissingChangesNothing)
{
    const struct
    {
        // The folder is not emptied between cases, so each row lists everything present by then
        // and the rows must keep growing. With "New Preset.vtz" and "New Preset(2).vtz" there, the
        // first free number is 3; numbering starts at 2 because the plain name counts as the
        // first.
        juce::StringArray existing;
        const char* suggested;
    } cases[] = {
        { {}, "New Preset.vtz" },
        { { "New Preset.vtz" }, "New Preset(2).vtz" },
        { { "New Preset.vtz", "New Preset(2).vtz" }, "New Preset(3).vtz" },
    };

    TestProcessor processor;
    auto& manager = processor.getPresetManager();
    auto& state = processor.getValueTreeState().state;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.suggested);

        for (const auto& name : c.existing)
            writeFile (presetFolder().getChildFile (name), "old");

        // Neither value is what a fresh session or a finished save would leave, so a save that
        // touches the state before the user has answered shows up below.
        state.setProperty ("Current_Selected_Preset", "Kept", nullptr);
        state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
        const auto filesBefore = fileNamesIn (presetFolder());

        // No answer is set, which stands for a dismissed dialog.
        ScriptedChooser chooser;
        chooser.attachTo (manager);
        // An empty file makes the manager open the dialog; a file passed here would be written
        // without asking.
        manager.savePreset (nullptr, juce::File());

        // Stops the test if nothing was requested, because front() on an empty vector is
        // undefined.
        ASSERT_EQ (chooser.requests.size(), 1u);
        const auto& request = chooser.requests.front();
        EXPECT_TRUE (request.isSave);
        EXPECT_EQ (request.title, "Choose output file location...");
        EXPECT_EQ (request.initialFileOrDirectory, presetFolder().getChildFile (c.suggested));
        EXPECT_EQ (request.filePatterns, "*.vtz");
        EXPECT_TRUE (request.warnAboutOverwriting);

        EXPECT_EQ (fileNamesIn (presetFolder()), filesBefore);
        EXPECT_EQ (state.getProperty ("Current_Selected_Preset"), juce::var ("Kept"));
        EXPECT_EQ (state.getProperty ("Preset_Has_Been_Modified"), juce::var (true));
    }
}

TEST_F (ManagerTest, SaveOverAnExistingPresetLeavesExactlyTheNewBlob)
{
    TestProcessor processor;
    const auto file = presetFolder().getChildFile ("Mine.vtz");
    // 12 characters repeated 2000 times give 24000, so if the new blob is shorter and the file is
    // not cut to its length, the old tail makes the byte comparison fail.
    writeFile (file, juce::String::repeatedString ("old content ", 2000));

    setStateValue (processor, ParameterIds::compKnob, 4.0);
    // Set to true so that the false found in the file afterwards must come from the save.
    processor.getValueTreeState().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    ScriptedChooser chooser;
    chooser.answer = file;
    chooser.attachTo (processor.getPresetManager());
    processor.getPresetManager().savePreset (nullptr, juce::File());

    // The state is serialised after the save, so equality means the file already contains the new
    // name and the cleared flag: both must be set before the blob is written, not after.
    EXPECT_EQ (bytesOf (file), stateBlobOf (processor));
    const auto stored = treeOf (bytesOf (file));
    EXPECT_EQ (stored.getProperty ("Current_Selected_Preset"), juce::var ("Mine"));
    EXPECT_EQ (stored.getProperty ("Preset_Has_Been_Modified"), juce::var (false));
    EXPECT_FLOAT_EQ ((float) stored.getChildWithProperty ("id", ParameterIds::compKnob).getProperty ("value"), 4.0f);
    EXPECT_EQ (fileNamesIn (presetFolder()), juce::StringArray ("Default.vtz", "Mine.vtz"));
}

// A failed save keeps the old file, and the session keeps the name and the flag it had: the preset
// it came from is still the current one, changes and all. Only a user who chose the file is told.
TEST_F (ManagerTest, AFailedWriteLeavesTheOldPresetAndTheSessionAsTheyWere)
{
    // Every kind of refusal runs through both ways of saving, since they share the outcome on disk
    // and in the session but differ in whether an alert appears.
    for (const auto& c : refusedWrites)
    {
        for (const bool throughTheDialog : { true, false })
        {
            SCOPED_TRACE (c.name);
            SCOPED_TRACE (throughTheDialog ? "file chosen in the dialog" : "file given");
            removeDocumentsFolder();

            TestProcessor processor;
            auto& state = processor.getValueTreeState().state;
            const auto file = presetFolder().getChildFile ("Mine.vtz");
            // File and session are given different contents, 1000 under "Mine" against 500 under
            // "Before", so a mix-up in either direction is visible.
            const auto oldContent = presetBlob (processor, "Mine", ParameterIds::lpfKnob, 1000.0);
            writeFile (file, oldContent);
            setStateValue (processor, ParameterIds::lpfKnob, 500.0);
            state.setProperty ("Current_Selected_Preset", "Before", nullptr);
            state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
            // Taken after the last change of the setup; anything that differs later was done by
            // the failed save.
            const auto stateBefore = stateBlobOf (processor);

            ScriptedChooser chooser;
            chooser.answer = file;
            chooser.attachTo (processor.getPresetManager());

            // Declared outside the block to outlive the refusal, and started as ok so that a
            // failure can only come from savePreset.
            juce::Result result = juce::Result::ok();
            {
                // The refusal ends with this block, before the checks read the file and list the
                // folder.
                const ScopedRefusedWrite refused (c.kind, file);
                result = processor.getPresetManager().savePreset (nullptr, throughTheDialog ? juce::File() : file);
            }

            EXPECT_TRUE (result.failed());
            EXPECT_EQ (bytesOf (file), oldContent);
            EXPECT_EQ (fileNamesIn (presetFolder()), juce::StringArray ("Default.vtz", "Mine.vtz"));
            EXPECT_EQ (stateBlobOf (processor), stateBefore);
            EXPECT_EQ (state.getProperty ("Current_Selected_Preset"), juce::var ("Before"));
            EXPECT_EQ (state.getProperty ("Preset_Has_Been_Modified"), juce::var (true));
            EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIds::lpfKnob), 500.0f);

            ASSERT_EQ (chooser.alerts.size(), throughTheDialog ? 1u : 0u);

            if (throughTheDialog)
            {
                const auto& alert = chooser.alerts.front();
                EXPECT_FALSE (alert.isQuestion);
                EXPECT_EQ (alert.title, "Preset not saved");
                EXPECT_TRUE (alert.message.contains (file.getFullPathName())) << alert.message;
                // The alert must carry the same reason that the caller receives in the result.
                EXPECT_TRUE (alert.message.contains (result.getErrorMessage())) << alert.message;
            }
        }
    }
}

// The framework's own save dialog, used where there is no native one, adds no extension: the
// manager adds it, and asks before replacing a file that has the name with the extension.
TEST_F (ManagerTest, ANameChosenWithoutTheExtensionGetsItBeforeTheOverwriteQuestion)
{
    // The extension is appended, not swapped: "Notes.txt" becomes "Notes.txt.vtz". Its case is
    // ignored, so "Loud.VTZ" stays as it is. A null existing means no file is in the way, and a
    // null written means the save is given up.
    const struct
    {
        const char* chosen;
        const char* existing;
        // Has an effect only in rows where the question is asked; the first three rows never reach
        // it.
        bool replaceAnswer;
        const char* written;
        bool asked;
    } cases[] = {
        { "Warm Bus", nullptr, false, "Warm Bus.vtz", false },
        { "Notes.txt", nullptr, false, "Notes.txt.vtz", false },
        { "Loud.VTZ", nullptr, false, "Loud.VTZ", false },
        { "Warm Bus", "Warm Bus.vtz", true, "Warm Bus.vtz", true },
        { "Warm Bus", "Warm Bus.vtz", false, nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.chosen) + (c.existing != nullptr ? ", existing" : "")
                      + (c.replaceAnswer ? ", replace" : ""));
        removeDocumentsFolder();
        TestProcessor processor;
        auto& state = processor.getValueTreeState().state;
        state.setProperty ("Current_Selected_Preset", "Before", nullptr);
        setStateValue (processor, ParameterIds::compKnob, 4.0);

        const auto oldContent = juce::MemoryBlock ("old", 3);

        if (c.existing != nullptr)
            writeFile (presetFolder().getChildFile (c.existing), oldContent);

        ScriptedChooser chooser;
        chooser.answer = presetFolder().getChildFile (c.chosen);
        chooser.replaceAnswer = c.replaceAnswer;
        chooser.attachTo (processor.getPresetManager());
        processor.getPresetManager().savePreset (nullptr, juce::File());

        ASSERT_EQ (chooser.alerts.size(), c.asked ? 1u : 0u);

        if (c.asked)
        {
            EXPECT_TRUE (chooser.alerts.front().isQuestion);
            EXPECT_EQ (chooser.alerts.front().title, "File already exists");
            // The question must name the file with the added extension, which is the one at risk,
            // not the name as typed.
            EXPECT_TRUE (chooser.alerts.front().message.contains (presetFolder().getChildFile (c.existing).getFullPathName()));
        }

        // When replacing is declined, the old three bytes and the session's name must both
        // survive.
        if (c.written == nullptr)
        {
            EXPECT_EQ (bytesOf (presetFolder().getChildFile (c.existing)), oldContent);
            EXPECT_EQ (fileNamesIn (presetFolder()), juce::StringArray ("Default.vtz", c.existing));
            EXPECT_EQ (state.getProperty ("Current_Selected_Preset"), juce::var ("Before"));
            continue;
        }

        const auto written = presetFolder().getChildFile (c.written);
        EXPECT_EQ (bytesOf (written), stateBlobOf (processor));
        EXPECT_EQ (fileNamesIn (presetFolder()), juce::StringArray ("Default.vtz", c.written));
        // Only the last extension is removed, so "Notes.txt.vtz" gives the preset name
        // "Notes.txt".
        EXPECT_EQ (state.getProperty ("Current_Selected_Preset"), juce::var (written.getFileNameWithoutExtension()));

        // Built after the save so that the list read next can include the new file. The "Loud.VTZ"
        // row also requires that an upper-case extension is listed.
        PresetBox box (processor.getPresetManager());
        EXPECT_TRUE (processor.getPresetManager().presetPaths.contains (written.getFullPathName()));
    }
}

TEST_F (ManagerTest, SaveOutsideTheFolderWritesTheChosenFileUnlisted)
{
    TestProcessor processor;
    // A folder of its own under the documents folder, apart from the presets, so the file should
    // be written but not listed.
    const auto file = documentsFolder().getChildFile ("Elsewhere/Outside.vtz");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

    ScriptedChooser chooser;
    chooser.answer = file;
    chooser.attachTo (processor.getPresetManager());
    processor.getPresetManager().savePreset (nullptr, juce::File());

    EXPECT_EQ (bytesOf (file), stateBlobOf (processor));
    EXPECT_EQ (processor.getValueTreeState().state.getProperty ("Current_Selected_Preset"), juce::var ("Outside"));

    PresetBox box (processor.getPresetManager());
    EXPECT_EQ (processor.getPresetManager().presetPaths, juce::StringArray (defaultPresetFile().getFullPathName()));
}

TEST_F (ManagerTest, ARenamedPresetLoadsWithTheNameItWasSavedUnder)
{
    TestProcessor processor;
    auto& manager = processor.getPresetManager();
    auto& state = processor.getValueTreeState().state;
    const auto saved = presetFolder().getChildFile ("Original.vtz");
    const auto renamed = presetFolder().getChildFile ("Renamed.vtz");

    setStateValue (processor, ParameterIds::lpfKnob, 1000.0);
    // Passing the file skips the dialog. The name "Original" goes into the blob here, before the
    // file is renamed on disk.
    manager.savePreset (nullptr, saved);
    ASSERT_TRUE (saved.moveFileTo (renamed));

    // Value, name and flag are all moved away from what was saved, so each check after the load
    // depends on the load restoring it.
    setStateValue (processor, ParameterIds::lpfKnob, 20000.0);
    state.setProperty ("Current_Selected_Preset", "Default", nullptr);
    state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    manager.loadPreset (renamed, nullptr);

    EXPECT_EQ (state.getProperty ("Current_Selected_Preset"), juce::var ("Original"));
    EXPECT_EQ (state.getProperty ("Preset_Has_Been_Modified"), juce::var (false));
    EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIds::lpfKnob), 1000.0f);
}

TEST_F (ManagerTest, AFileWithoutAValidBlobChangesNothing)
{
    const struct
    {
        const char* name;
        // The second case starts with a zero byte, so its length is given: one zero plus the 11
        // letters make 12. A serialised ValueTree begins with its type name, and an empty one
        // reads back as an invalid tree.
        juce::MemoryBlock content;
    } cases[] = {
        { "empty file", juce::MemoryBlock() },
        { "empty type name", juce::MemoryBlock ("\0TapeMachine", 12) },
    };

    TestProcessor processor;
    auto& state = processor.getValueTreeState().state;
    setStateValue (processor, ParameterIds::lpfKnob, 500.0);
    state.setProperty ("Current_Selected_Preset", "Current", nullptr);
    state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    // One snapshot serves both cases, because neither load may change anything.
    const auto before = stateBlobOf (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = presetFolder().getChildFile ("Broken.vtz");
        writeFile (file, c.content);

        processor.getPresetManager().loadPreset (file, nullptr);

        EXPECT_EQ (stateBlobOf (processor), before);
        EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIds::lpfKnob), 500.0f);
    }
}

TEST_F (ManagerTest, LoadOfAVanishedFileAsksForAPresetInTheFolder)
{
    TestProcessor processor;
    auto& manager = processor.getPresetManager();
    const auto chosen = presetFolder().getChildFile ("Chosen.vtz");
    writeFile (chosen, presetBlob (processor, "Chosen", ParameterIds::lpfKnob, 1000.0));
    const auto before = stateBlobOf (processor);

    const struct
    {
        const char* name;
        std::optional<juce::File> answer;
        // The dismissed case must run first: it expects the untouched 20000, and the chosen case
        // then loads 1000 into the same processor.
        float expectedLowPass;
    } cases[] = {
        { "dismissed", std::nullopt, 20000.0f },
        { "chosen", chosen, 1000.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptedChooser chooser;
        chooser.answer = c.answer;
        chooser.attachTo (manager);

        manager.loadPreset (presetFolder().getChildFile ("Vanished.vtz"), nullptr);

        ASSERT_EQ (chooser.requests.size(), 1u);
        const auto& request = chooser.requests.front();
        EXPECT_FALSE (request.isSave);
        EXPECT_EQ (request.title, "Choose preset...");
        // The dialog opens on the folder itself, not on the path of the vanished file.
        EXPECT_EQ (request.initialFileOrDirectory, presetFolder());
        EXPECT_EQ (request.filePatterns, "*.vtz");
        EXPECT_FLOAT_EQ (parameterValue (processor, ParameterIds::lpfKnob), c.expectedLowPass);

        if (! c.answer.has_value())
        {
            EXPECT_EQ (stateBlobOf (processor), before);
        }
    }
}

// A knob moved just before the save, with no message-loop turn in between: the preset holds the
// new value and is not marked modified, in the file or in the state, with a preset box listening.
TEST_F (ManagerTest, APresetSavedRightAfterAMoveHoldsItAndIsNotModified)
{
    TestProcessor processor;
    PresetBox box (processor.getPresetManager());
    const auto file = presetFolder().getChildFile ("Moved.vtz");

    using Listener = juce::ValueTree::Listener;

    // First the box is left out of the notifications, then nobody is, so the flag must stay false
    // even when the box hears the save's own changes. The casts give both elements one type, which
    // the braced list needs.
    for (auto* listenerToExclude : { static_cast<Listener*> (&box), static_cast<Listener*> (nullptr) })
    {
        // The two passes use different values so that the second really moves the knob and cannot
        // pass on what the first one stored.
        const auto compValue = listenerToExclude != nullptr ? 7.0f : 3.0f;
        auto* comp = processor.getValueTreeState().getParameter (ParameterIds::compKnob);
        comp->setValueNotifyingHost (comp->convertTo0to1 (compValue));
        // JUCE copies moved parameters into the state tree later, on a timer, unless asked sooner.
        // The save has to bring the move in before it writes, and clear the flag after that, or
        // the file would miss the value or be marked modified.
        processor.getPresetManager().savePreset (listenerToExclude, file);

        const auto stored = treeOf (bytesOf (file));
        EXPECT_FLOAT_EQ ((float) stored.getChildWithProperty ("id", ParameterIds::compKnob).getProperty ("value"),
                         compValue);
        EXPECT_FALSE ((bool) stored.getProperty ("Preset_Has_Been_Modified"));
        EXPECT_FALSE ((bool) processor.getValueTreeState().state.getProperty ("Preset_Has_Been_Modified"));
    }
}
