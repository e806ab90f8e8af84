// Damaged, foreign and unusual files where the plug-in reads its presets and settings. Each case:
// no crash, nothing written where it should not be, no parameter changed by a file that holds no
// valid state, and the presets already there left intact.

#include "editor/SettingsFileCheck.h"
#include "processor/ParameterIds.h"
#include "tests/support/ProcessorHelpers.h"
#include "tests/support/ScopedFilePermissionsObeyed.h"
#include "tests/support/SkipOnWindows.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

using namespace corvalin::test;
namespace fs = std::filesystem;

namespace
{
/** Every file and folder under a root, each file with its size and modification time. */
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> snapshot (const fs::path& root)
{
    // The error-code overloads keep the walk from throwing. A root that does not exist gives an
    // empty map, and a folder that denies access is listed by its path while its contents are
    // skipped.
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> entries;
    std::error_code error;

    for (auto it = fs::recursive_directory_iterator (root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment (error))
    {
        // A folder counts by its presence alone: its time changes with whatever appears inside.
        if (it->is_directory (error))
            entries[it->path().string()] = {};
        else
            entries[it->path().string()] = { it->file_size (error), it->last_write_time (error) };
    }

    return entries;
}

std::vector<float> parameterValues (GuipluginAudioProcessor& processor)
{
    // Values are normalised, from 0 to 1, and come in the processor's own parameter order, so
    // vectors taken from two instances can be compared element by element.
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** A test name from a case's index and description. */
std::string caseName (size_t index, const char* description)
{
    // GoogleTest accepts letters, digits and underscores in a parameterised test's name. The index
    // keeps names unique even where two descriptions would flatten to the same text: index 4 with
    // "random bytes" gives "4_random_bytes". The cast is needed because std::isalnum is undefined
    // for negative char values.
    auto name = std::to_string (index) + "_";
    for (const char* c = description; *c != 0; ++c)
        name += std::isalnum ((unsigned char) *c) ? *c : '_';
    return name;
}

// The tests here delete this folder with all it holds and look for its changes in snapshots of
// temporaryHome(), so it has to resolve to a place inside that home.
juce::File presetFolder() { return GuipluginAudioProcessor::getPresetFolder(); }

/** The preset manager's load, with no dialog: a missing file is answered as if the user dismissed it. */
void loadPreset (GuipluginAudioProcessor& processor, const juce::File& file)
{
    auto& manager = processor.getPresetManager();
    manager.setFileChooserFunction ([] (const auto&) { return std::optional<juce::File>(); });
    manager.loadPreset (file, nullptr);
}

/** A processor whose parameters are away from their defaults, so that a reset would show, with two
    presets in its folder. */
struct PresetScene
{
    PresetScene()
    {
        // Presets left by an earlier case must be gone before the processor is built, and the
        // folder must exist again by then, so that construction meets an empty folder and not a
        // missing one.
        fs::remove_all (presetFolder().getFullPathName().toStdString());
        presetFolder().createDirectory();
        processor = std::make_unique<GuipluginAudioProcessor>();
        setPlain (*processor, ParameterIds::biasKnob, 0.2f);
        setPlain (*processor, ParameterIds::os, 2.0f);
        setPlain (*processor, ParameterIds::typeEbutton, 1.0f);
        // The parameter tree copies values into its state on a timer. Without this wait, the state
        // captured next could still hold old values, and a later copy would look like a change
        // made by the load.
        flushParametersToState (*processor);
        existing = stateOf (*processor);

        // Both presets receive the same bytes, which lets expectPresetsIntact compare them with a
        // single block. This runs after the processor is built, so it also replaces a file of the
        // same name that construction may have left.
        for (const char* name : { "Default.vtz", "Warm.vtz" })
            presetFolder().getChildFile (name).replaceWithData (existing.getData(), existing.getSize());
    }

    ~PresetScene()
    {
        // A destructor must not throw, hence the error-code overloads. Permissions come back
        // before the removal, since a folder without write access would keep its files.
        std::error_code ignored;
        fs::permissions (presetFolder().getFullPathName().toStdString(), fs::perms::owner_all, ignored);
        fs::remove_all (presetFolder().getFullPathName().toStdString(), ignored);
    }

    void expectPresetsIntact() const
    {
        for (const char* name : { "Default.vtz", "Warm.vtz" })
        {
            // A fresh block for each preset: if the file has vanished, nothing is loaded, the
            // block stays empty and the comparison fails, so deletion is caught as well as
            // alteration.
            juce::MemoryBlock now;
            presetFolder().getChildFile (name).loadFileAsData (now);
            EXPECT_EQ (now, existing) << name;
        }
    }

    // Held by pointer so that the constructor can clear the folder first and build the processor
    // afterwards.
    std::unique_ptr<GuipluginAudioProcessor> processor;
    juce::MemoryBlock existing;
};

// Empty, cut short, random, oversized, and not a file at all.
struct PresetFileCase
{
    const char* name;
    // Runs after PresetScene has created the folder and returns the file to load. The file's name
    // must differ from Default.vtz and Warm.vtz, or the case itself would overwrite a preset that
    // is checked later.
    std::function<juce::File (const juce::MemoryBlock& validState)> make;
};

juce::File write (const char* name, const void* data, size_t size)
{
    auto file = presetFolder().getChildFile (name);
    file.replaceWithData (data, size);
    return file;
}

const PresetFileCase presetFileCases[] = {
    { "empty file", [] (const auto&)
      {
          auto file = presetFolder().getChildFile ("Empty.vtz");
          file.create();
          return file;
      } },
    { "file cut to its first byte", [] (const auto& valid) { return write ("Cut.vtz", valid.getData(), 1); } },
    { "file cut after its type name", [] (const auto& valid) { return write ("Cut.vtz", valid.getData(), 12); } },
    { "file with a zero first byte", [] (const auto& valid)
      {
          // The valid state is const, so the damage is done to a copy. A serialised tree starts
          // with its type name as zero-terminated text; a zero in front makes that name empty, and
          // the reader then returns an invalid tree.
          auto damaged = valid;
          damaged[0] = 0;
          return write ("Zero.vtz", damaged.getData(), damaged.getSize());
      } },
    { "random bytes", [] (const auto&)
      {
          juce::MemoryBlock bytes (4096);
          // The fixed seed yields the same bytes in each run, so a failure can be reproduced.
          juce::Random random (42);
          random.fillBitsRandomly (bytes.getData(), bytes.getSize());
          return write ("Random.vtz", bytes.getData(), bytes.getSize());
      } },
    { "random bytes after a zero byte", [] (const auto&)
      {
          juce::MemoryBlock bytes (4096);
          juce::Random random (43);
          random.fillBitsRandomly (bytes.getData(), bytes.getSize());
          bytes[0] = 0;
          return write ("Random.vtz", bytes.getData(), bytes.getSize());
      } },
    { "oversized file of 100 MB", [] (const auto&)
      {
          // Sparse: it takes no room on disk.
          auto file = presetFolder().getChildFile ("Huge.vtz");
          // The file must exist before it can be resized. It grows to 104,857,600 bytes that all
          // read as zero, so its type name is empty and it holds no tree.
          file.create();
          fs::resize_file (file.getFullPathName().toStdString(), 100u * 1024u * 1024u);
          return file;
      } },
    { "missing file, its dialog dismissed", [] (const auto&) { return presetFolder().getChildFile ("Gone.vtz"); } },
    { "preset file that is a folder", [] (const auto&)
      {
          auto folder = presetFolder().getChildFile ("Folder.vtz");
          folder.createDirectory();
          return folder;
      } },
};

class BadPresetFile : public testing::TestWithParam<PresetFileCase>
{
};
} // namespace

TEST_P (BadPresetFile, LoadingChangesNoParameterWritesNothingAndKeepsThePresets)
{
    PresetScene scene;
    const auto file = GetParam().make (scene.existing);
    const auto before = parameterValues (*scene.processor);
    const auto stateBefore = stateOf (*scene.processor);
    // Taken after make, so the damaged file belongs to the expected contents and any difference
    // afterwards comes from the load.
    const auto files = snapshot (temporaryHome());

    juce::MemoryBlock content;
    file.loadFileAsData (content);
    // Decided from the bytes themselves, not from the table. A missing file or a folder leaves the
    // content empty, which counts as no tree and so selects the stricter comparison below.
    const bool holdsTree = content.getSize() > 0 && juce::ValueTree::readFromData (content.getData(), content.getSize()).isValid();

    loadPreset (*scene.processor, file);

    // A damaged file that still begins with a type name restores what it holds; none of these
    // names a parameter, so every parameter keeps its value either way.
    EXPECT_EQ (parameterValues (*scene.processor), before);
    if (! holdsTree)
    {
        // Compares the whole saved state, which also covers properties that are not parameters.
        EXPECT_EQ (stateOf (*scene.processor), stateBefore);
    }
    EXPECT_EQ (snapshot (temporaryHome()), files);
    scene.expectPresetsIntact();
}

INSTANTIATE_TEST_SUITE_P (Cases, BadPresetFile, testing::ValuesIn (presetFileCases),
                          [] (const auto& testCase) { return caseName (testCase.index, testCase.param.name); });

namespace
{
struct PresetFolderCase
{
    const char* name;
    std::function<void (const fs::path& folder)> prepare;
    // True for the missing folder alone; the rows whose folder already exists expect no new file
    // at all.
    bool mayCreateFolderAndDefault;
    bool writable = true;
};

void writeManyPresets (const fs::path& folder)
{
    fs::create_directories (folder);
    // One donor supplies the state for all 3000 files. Anything it writes while being built is
    // already there when the test takes its first snapshot.
    GuipluginAudioProcessor donor;
    const auto state = stateOf (donor);

    for (int i = 0; i < 3000; ++i)
        juce::File (folder.string()).getChildFile ("Preset " + juce::String (i) + ".vtz")
            .replaceWithData (state.getData(), state.getSize());
}

const PresetFolderCase presetFolderCases[] = {
    { "missing", [] (const fs::path&) {}, true },
    { "unreadable", [] (const fs::path& folder)
      {
          fs::create_directories (folder);
          // With no permissions the folder can be neither listed nor entered. The read-only case
          // below still allows both but refuses new entries.
          fs::permissions (folder, fs::perms::none);
      },
      false, false },
    { "read-only", [] (const fs::path& folder)
      {
          fs::create_directories (folder);
          fs::permissions (folder, fs::perms::owner_read | fs::perms::owner_exec);
      },
      false, false },
    { "full of thousands of presets", writeManyPresets, false },
};

class UnusualPresetFolder : public testing::TestWithParam<PresetFolderCase>
{
};
} // namespace

TEST_P (UnusualPresetFolder, AnInstanceStartsWithItsDefaultsAndWritesOnlyTheDefaultPreset)
{
    std::vector<float> values, defaults;
    {
        // Built and destroyed before the folder is prepared, so whatever it writes there is wiped
        // by the removal below and stays out of both snapshots.
        GuipluginAudioProcessor reference;
        defaults = parameterValues (reference);
    }

    if (! GetParam().writable)
        CORVALIN_SKIP_ON_WINDOWS ("a folder's read-only mark does not stop files being written into it, "
                                  "and Wine runs as the Unix user, here root, whom no permission stops");

    const fs::path folder = presetFolder().getFullPathName().toStdString();
    std::error_code ignored;
    fs::remove_all (folder, ignored);
    GetParam().prepare (folder);
    const auto before = snapshot (temporaryHome());

    {
        // Declared before the processor, so it outlives it: the processor's destructor also runs
        // under the folder's permissions. Both snapshots are taken outside this scope and
        // therefore see the folder with the same rights.
        ScopedFilePermissionsObeyed obeyed;

        // Even as root, this thread cannot write there now.
        if (! GetParam().writable)
        {
            ASSERT_TRUE (juce::File (folder.string()).getChildFile ("probe").create().failed());
        }

        GuipluginAudioProcessor processor;
        values = parameterValues (processor);
    }

    const auto after = snapshot (temporaryHome());
    EXPECT_EQ (values, defaults);

    // Only the folder and its "Default" preset may appear, and only where the folder was missing.
    auto added = after;
    for (const auto& [path, entry] : before)
    {
        // Must come before the lookup below, because at() throws for a path that is gone.
        ASSERT_EQ (after.count (path), 1u) << path << " vanished";
        EXPECT_EQ (after.at (path), entry) << path << " changed";
        added.erase (path);
    }

    for (const auto& [path, entry] : added)
    {
        // The last test accepts parents of the preset folder, which are created along with it: for
        // a folder /h/a/Presets, the path /h/a matches from position 0.
        const bool allowed = GetParam().mayCreateFolderAndDefault
                             && (fs::path (path) == folder || fs::path (path) == folder / "Default.vtz"
                                 || folder.string().rfind (path, 0) == 0);
        EXPECT_TRUE (allowed) << path << " was written";
    }

    fs::permissions (folder, fs::perms::owner_all, ignored);
    fs::remove_all (folder, ignored);
}

INSTANTIATE_TEST_SUITE_P (Cases, UnusualPresetFolder, testing::ValuesIn (presetFolderCases),
                          [] (const auto& testCase) { return caseName (testCase.index, testCase.param.name); });

namespace
{
struct SettingsFileCase
{
    const char* name;
    std::string content;
    // The answer expected from isReadableSettingsText, which is not a verdict on whether the
    // number makes sense: 1e308 is kept, while "large" is refused.
    bool keptByTheEditor;
};

// Must stay above the table, which copies it during initialisation; globals in one source file are
// initialised in order of definition.
const std::string xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

const SettingsFileCase settingsFileCases[] = {
    { "empty", "", true },
    { "the editor's own", xmlHead + "  <VALUE name=\"sizeRatio\" val=\"0.7497414946556091\"/>\n</PROPERTIES>\n", true },
    { "attributes in another order", xmlHead + "  <VALUE val=\"1.0\" name=\"sizeRatio\"/>\n</PROPERTIES>\n", true },
    { "single quotes and spaces around the equals signs",
      xmlHead + "  <VALUE val = '1.0' name = 'sizeRatio' />\n</PROPERTIES>\n", true },
    { "reordered attributes with an exponent of many digits",
      xmlHead + "  <VALUE val=\"1e99999999999\" name=\"sizeRatio\"/>\n</PROPERTIES>\n", false },
    { "sizeRatio as text", xmlHead + "  <VALUE name=\"sizeRatio\" val=\"large\"/>\n</PROPERTIES>\n", false },
    { "sizeRatio with an exponent of many digits",
      xmlHead + "  <VALUE name=\"sizeRatio\" val=\"1e99999999999\"/>\n</PROPERTIES>\n", false },
    { "sizeRatio as a huge number", xmlHead + "  <VALUE name=\"sizeRatio\" val=\"1e308\"/>\n</PROPERTIES>\n", true },
    { "not XML", "sizeRatio = 0.9\n\x01\x02\x03", false },
    { "truncated XML", xmlHead + "  <VALUE name=\"sizeRa", false },
    { "XML that is not UTF-8", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE\xa3\xc1\r\xf1", false },
    // The framework's reader never returns from this one.
    { "XML the framework's reader loops on",
      "<?xml version=\"0.0\" encoding=\"UTF-8\"?>\r\n<PROPERTIES>\r\n = <VALU# ncoding=\"UT<?xml", false },
};

class BadSettingsFile : public testing::TestWithParam<SettingsFileCase>
{
};
} // namespace

TEST_P (BadSettingsFile, TheEditorLetsTheFrameworkReadOnlyWhatItCanAndNeverRewritesIt)
{
    const auto file = juce::File (temporaryHome()).getChildFile ("CorvalinPro.settings");
    file.replaceWithData (GetParam().content.data(), GetParam().content.size());
    const auto files = snapshot (temporaryHome());

    juce::MemoryBlock content;
    file.loadFileAsData (content);
    ASSERT_EQ (isReadableSettingsText (content), GetParam().keptByTheEditor);

    // What the editor lets through, the framework reads without writing anything back.
    if (GetParam().keptByTheEditor)
    {
        {
            // Reached by rows marked as kept, so the text that the reader loops on never gets
            // here. The inner scope matters: PropertiesFile saves pending changes when destroyed,
            // and that must happen before the file is read again.
            juce::PropertiesFile settings (file, editorSettingsOptions());
            EXPECT_FALSE (std::isnan (settings.getDoubleValue ("sizeRatio", 0.75)));
        }

        juce::MemoryBlock after;
        file.loadFileAsData (after);
        EXPECT_EQ (after, content);
        // The modification time in the snapshot also reveals a rewrite with identical bytes, which
        // the content comparison would miss.
        EXPECT_EQ (snapshot (temporaryHome()), files);
    }

    file.deleteFile();
}

INSTANTIATE_TEST_SUITE_P (Cases, BadSettingsFile, testing::ValuesIn (settingsFileCases),
                          [] (const auto& testCase) { return caseName (testCase.index, testCase.param.name); });
