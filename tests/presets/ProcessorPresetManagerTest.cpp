#include "tests/presets/PresetTestSupport.h"

#include <csignal>
#include <sys/resource.h>

using namespace corvalin::test;

namespace
{
using ManagerTest = PresetFolderTest;

juce::File defaultPresetFile() { return GuipluginAudioProcessor::getPresetFolder().getChildFile ("Default.vtz"); }

// Limits the size of any file this process writes, as a full disk would; SIGXFSZ is ignored so
// that the write merely comes up short.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST_F (ManagerTest, FirstConstructionCreatesTheFolderAndADefaultPresetHoldingTheDefaultState)
{
    for (const bool folderExistsEmpty : { false, true })
    {
        SCOPED_TRACE (folderExistsEmpty ? "empty folder" : "missing folder");
        removeDocumentsFolder();

        if (folderExistsEmpty)
        {
            ASSERT_TRUE (presetFolder().createDirectory().wasOk());
        }

        TestProcessor processor;

        ASSERT_TRUE (defaultPresetFile().existsAsFile());
        EXPECT_EQ (fileNamesIn (presetFolder()), juce::StringArray ("Default.vtz"));
        EXPECT_EQ (bytesOf (defaultPresetFile()), stateBlobOf (processor));

        const auto stored = treeOf (bytesOf (defaultPresetFile()));
        const auto& state = processor.getValueTreeState().state;

        for (const auto& tree : { stored, state })
        {
            EXPECT_EQ (tree.getProperty ("Current_Selected_Preset"), juce::var ("Default"));
            EXPECT_TRUE (tree.getProperty ("Preset_Has_Been_Modified").isBool());
            EXPECT_FALSE ((bool) tree.getProperty ("Preset_Has_Been_Modified"));
        }

        EXPECT_EQ (stored.getNumChildren(), 17);

        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            const auto child = stored.getChildWithProperty ("id", ranged->paramID);
            EXPECT_FLOAT_EQ ((float) child.getProperty ("value"), ranged->convertFrom0to1 (ranged->getDefaultValue()))
                << ranged->paramID;
        }
    }
}

TEST_F (ManagerTest, AnExistingDefaultPresetIsNeverRewritten)
{
    juce::MemoryBlock otherState;
    {
        TestProcessor processor;
        otherState = presetBlob (processor, "Other", "lpfKnob", 1000.0);
    }

    const struct
    {
        const char* name;
        juce::MemoryBlock content;
    } cases[] = {
        { "another state", otherState },
        { "text", juce::MemoryBlock ("not a preset", 12) },
        { "empty file", juce::MemoryBlock() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFile (defaultPresetFile(), c.content);

        TestProcessor processor;

        EXPECT_EQ (bytesOf (defaultPresetFile()), c.content);
        EXPECT_EQ (processor.getValueTreeState().state.getProperty ("Current_Selected_Preset"), juce::var ("Default"));
        EXPECT_EQ (processor.getValueTreeState().state.getProperty ("Preset_Has_Been_Modified"), juce::var (false));
    }
}

TEST_F (ManagerTest, SaveDialogSuggestsNewPresetOrItsFirstFreeNumberedVariantAndDismissingChangesNothing)
{
    const struct
    {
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

        state.setProperty ("Current_Selected_Preset", "Kept", nullptr);
        state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
        const auto filesBefore = fileNamesIn (presetFolder());

        ScriptedChooser chooser;
        chooser.attachTo (manager);
        manager.savePreset (nullptr, juce::File());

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
    writeFile (file, juce::String::repeatedString ("old content ", 2000));

    setStateValue (processor, "compKnob", 4.0);
    processor.getValueTreeState().state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    ScriptedChooser chooser;
    chooser.answer = file;
    chooser.attachTo (processor.getPresetManager());
    processor.getPresetManager().savePreset (nullptr, juce::File());

    EXPECT_EQ (bytesOf (file), stateBlobOf (processor));
    const auto stored = treeOf (bytesOf (file));
    EXPECT_EQ (stored.getProperty ("Current_Selected_Preset"), juce::var ("Mine"));
    EXPECT_EQ (stored.getProperty ("Preset_Has_Been_Modified"), juce::var (false));
    EXPECT_FLOAT_EQ ((float) stored.getChildWithProperty ("id", "compKnob").getProperty ("value"), 4.0f);
    EXPECT_EQ (fileNamesIn (presetFolder()), juce::StringArray ("Default.vtz", "Mine.vtz"));
}

TEST_F (ManagerTest, AFailedWriteLeavesTheOldPresetAsItWas)
{
    enum class Failure
    {
        readOnlyFile,
        readOnlyFolder,
        writeCutShort
    };

    const struct
    {
        const char* name;
        Failure failure;
    } cases[] = {
        { "read-only file", Failure::readOnlyFile },
        { "read-only folder", Failure::readOnlyFolder },
        { "write cut short", Failure::writeCutShort },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        removeDocumentsFolder();

        TestProcessor processor;
        const auto file = presetFolder().getChildFile ("Mine.vtz");
        const auto oldContent = presetBlob (processor, "Mine", "lpfKnob", 1000.0);
        writeFile (file, oldContent);
        setStateValue (processor, "lpfKnob", 500.0);

        if (c.failure == Failure::readOnlyFile)
        {
            ASSERT_TRUE (file.setReadOnly (true));
        }
        else if (c.failure == Failure::readOnlyFolder)
        {
            ASSERT_TRUE (presetFolder().setReadOnly (true));
        }

        {
            std::optional<FileSizeLimit> limit;

            if (c.failure == Failure::writeCutShort)
                limit.emplace (64);

            processor.getPresetManager().savePreset (nullptr, file);
        }

        presetFolder().setReadOnly (false);
        file.setReadOnly (false);

        EXPECT_EQ (bytesOf (file), oldContent);
        EXPECT_EQ (fileNamesIn (presetFolder()), juce::StringArray ("Default.vtz", "Mine.vtz"));

        // The properties are written before the file, as for any save.
        EXPECT_EQ (processor.getValueTreeState().state.getProperty ("Current_Selected_Preset"), juce::var ("Mine"));
    }
}

TEST_F (ManagerTest, SaveOutsideTheFolderOrWithAnotherExtensionWritesTheChosenFileUnlisted)
{
    const struct
    {
        const char* name;
        juce::File file;
    } cases[] = {
        { "outside the folder", documentsFolder().getChildFile ("Elsewhere/Outside.vtz") },
        { "another extension", presetFolder().getChildFile ("Notes.txt") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestProcessor processor;
        ASSERT_TRUE (c.file.getParentDirectory().createDirectory().wasOk());

        ScriptedChooser chooser;
        chooser.answer = c.file;
        chooser.attachTo (processor.getPresetManager());
        processor.getPresetManager().savePreset (nullptr, juce::File());

        EXPECT_EQ (bytesOf (c.file), stateBlobOf (processor));
        EXPECT_EQ (processor.getValueTreeState().state.getProperty ("Current_Selected_Preset"),
                   juce::var (c.file.getFileNameWithoutExtension()));

        PresetBox box (processor.getPresetManager());
        EXPECT_EQ (processor.getPresetManager().presetPaths, juce::StringArray (defaultPresetFile().getFullPathName()));
    }
}

TEST_F (ManagerTest, ARenamedPresetLoadsWithTheNameItWasSavedUnder)
{
    TestProcessor processor;
    auto& manager = processor.getPresetManager();
    auto& state = processor.getValueTreeState().state;
    const auto saved = presetFolder().getChildFile ("Original.vtz");
    const auto renamed = presetFolder().getChildFile ("Renamed.vtz");

    setStateValue (processor, "lpfKnob", 1000.0);
    manager.savePreset (nullptr, saved);
    ASSERT_TRUE (saved.moveFileTo (renamed));

    setStateValue (processor, "lpfKnob", 20000.0);
    state.setProperty ("Current_Selected_Preset", "Default", nullptr);
    state.setProperty ("Preset_Has_Been_Modified", true, nullptr);

    manager.loadPreset (renamed, nullptr);

    EXPECT_EQ (state.getProperty ("Current_Selected_Preset"), juce::var ("Original"));
    EXPECT_EQ (state.getProperty ("Preset_Has_Been_Modified"), juce::var (false));
    EXPECT_FLOAT_EQ (parameterValue (processor, "lpfKnob"), 1000.0f);
}

TEST_F (ManagerTest, AFileWithoutAValidBlobChangesNothing)
{
    const struct
    {
        const char* name;
        juce::MemoryBlock content;
    } cases[] = {
        { "empty file", juce::MemoryBlock() },
        { "empty type name", juce::MemoryBlock ("\0TapeMachine", 12) },
    };

    TestProcessor processor;
    auto& state = processor.getValueTreeState().state;
    setStateValue (processor, "lpfKnob", 500.0);
    state.setProperty ("Current_Selected_Preset", "Current", nullptr);
    state.setProperty ("Preset_Has_Been_Modified", true, nullptr);
    const auto before = stateBlobOf (processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = presetFolder().getChildFile ("Broken.vtz");
        writeFile (file, c.content);

        processor.getPresetManager().loadPreset (file, nullptr);

        EXPECT_EQ (stateBlobOf (processor), before);
        EXPECT_FLOAT_EQ (parameterValue (processor, "lpfKnob"), 500.0f);
    }
}

TEST_F (ManagerTest, LoadOfAVanishedFileAsksForAPresetInTheFolder)
{
    TestProcessor processor;
    auto& manager = processor.getPresetManager();
    const auto chosen = presetFolder().getChildFile ("Chosen.vtz");
    writeFile (chosen, presetBlob (processor, "Chosen", "lpfKnob", 1000.0));
    const auto before = stateBlobOf (processor);

    const struct
    {
        const char* name;
        std::optional<juce::File> answer;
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
        EXPECT_EQ (request.initialFileOrDirectory, presetFolder());
        EXPECT_EQ (request.filePatterns, "*.vtz");
        EXPECT_FLOAT_EQ (parameterValue (processor, "lpfKnob"), c.expectedLowPass);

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

    for (auto* listenerToExclude : { static_cast<Listener*> (&box), static_cast<Listener*> (nullptr) })
    {
        const auto compValue = listenerToExclude != nullptr ? 7.0f : 3.0f;
        auto* comp = processor.getValueTreeState().getParameter ("compKnob");
        comp->setValueNotifyingHost (comp->convertTo0to1 (compValue));
        processor.getPresetManager().savePreset (listenerToExclude, file);

        const auto stored = treeOf (bytesOf (file));
        EXPECT_FLOAT_EQ ((float) stored.getChildWithProperty ("id", "compKnob").getProperty ("value"), compValue);
        EXPECT_FALSE ((bool) stored.getProperty ("Preset_Has_Been_Modified"));
        EXPECT_FALSE ((bool) processor.getValueTreeState().state.getProperty ("Preset_Has_Been_Modified"));
    }
}
