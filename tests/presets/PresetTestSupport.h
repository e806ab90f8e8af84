#pragma once

// Shared by the preset tests: a documents folder that starts empty and is removed afterwards,
// a file chooser that answers from a script, and small helpers around state blobs.

#include "presets/PresetBox.h"
#include "processor/GuipluginAudioProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#if ! defined(_WIN32)
 #include <sys/resource.h>
#endif

namespace juce
{
// Readable failure messages for the framework types the preset tests compare.
inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo (const StringArray& texts, std::ostream* os) { *os << "[" << texts.joinIntoString (" | ") << "]"; }
inline void PrintTo (const var& value, std::ostream* os) { *os << value.toString().toStdString(); }
inline void PrintTo (const File& file, std::ostream* os) { *os << file.getFullPathName().toStdString(); }
inline void PrintTo (const MemoryBlock& block, std::ostream* os) { *os << block.getSize() << " bytes"; }
} // namespace juce

namespace corvalin::test
{
inline juce::File documentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

inline void removeDocumentsFolder()
{
    const auto documents = documentsFolder();

    if (! documents.exists())
        return;

    // Tests mark files and folders read-only; give the rights back so that everything can go.
    std::error_code ignored;
    const auto root = std::filesystem::u8path (documents.getFullPathName().toStdString());
    std::filesystem::permissions (root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                  ignored);

    for (auto& entry : std::filesystem::recursive_directory_iterator (root, ignored))
        if (! entry.is_symlink())
            std::filesystem::permissions (entry.path(), std::filesystem::perms::owner_all,
                                          std::filesystem::perm_options::add, ignored);

#if defined(_WIN32)
    // A Windows profile always has its documents folder, and the system names none that is missing.
    for (auto& entry : std::filesystem::directory_iterator (root, ignored))
        std::filesystem::remove_all (entry.path(), ignored);
#else
    std::filesystem::remove_all (root, ignored);
#endif
}

#if ! defined(_WIN32)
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
#endif

/** The ways a save is refused here, real even for root: the manager heeds the read-only marks of
    a preset and of its folder, and the file size limit cuts the write short. */
enum class RefusedWrite
{
    readOnlyFile,
    readOnlyFolder,
    writeCutShort
};

inline const struct
{
    const char* name;
    RefusedWrite kind;
} refusedWrites[] = {
    { "read-only file", RefusedWrite::readOnlyFile },
#if ! defined(_WIN32)
    // Windows ignores a folder's read-only mark, and has no per-process file size limit that
    // could cut a write short.
    { "read-only folder", RefusedWrite::readOnlyFolder },
    { "write cut short", RefusedWrite::writeCutShort },
#endif
};

/** While it exists, a write to this file, which exists, is refused in the given way. */
class ScopedRefusedWrite
{
public:
    ScopedRefusedWrite (RefusedWrite kind, const juce::File& fileToRefuse) : file (fileToRefuse)
    {
        if (kind == RefusedWrite::readOnlyFile)
            file.setReadOnly (true);
        else if (kind == RefusedWrite::readOnlyFolder)
            file.getParentDirectory().setReadOnly (true);
#if ! defined(_WIN32)
        else
            limit.emplace (64);
#endif
    }

    ~ScopedRefusedWrite()
    {
#if ! defined(_WIN32)
        limit.reset();
#endif
        file.getParentDirectory().setReadOnly (false);
        file.setReadOnly (false);
    }

private:
    const juce::File file;
#if ! defined(_WIN32)
    std::optional<FileSizeLimit> limit;
#endif
};

/** Every preset test starts without a documents folder (an empty one on Windows) and leaves none behind. */
class PresetFolderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Never touch a documents folder outside the temporary home.
        ASSERT_TRUE (documentsFolder().isAChildOf (juce::File (juce::String (temporaryHome()))));
        removeDocumentsFolder();
    }

    void TearDown() override { removeDocumentsFolder(); }

    static juce::File presetFolder() { return GuipluginAudioProcessor::getPresetFolder(); }
};

/** Stands in for a dialog that the test did not script: fails the test instead of opening. */
inline std::optional<juce::File> refuseDialog (const ProcessorPresetManager::FileRequest& request)
{
    ADD_FAILURE() << "unexpected dialog: " << request.title.toStdString();
    return std::nullopt;
}

/** Stands in for an alert that the test did not script: fails the test instead of showing it. */
inline bool refuseAlert (const ProcessorPresetManager::Alert& alert)
{
    ADD_FAILURE() << "unexpected alert: " << alert.title.toStdString() << ": " << alert.message.toStdString();
    return false;
}

/** The processor, with no real dialog or alert ever opening. */
struct TestProcessor : GuipluginAudioProcessor
{
    TestProcessor()
    {
        getPresetManager().setFileChooserFunction (refuseDialog);
        getPresetManager().setAlertFunction (refuseAlert);
    }
};

/** Answers the manager's dialogs and questions from a script and records what they asked and the
    alerts they showed, while it exists. */
struct ScriptedChooser
{
    std::optional<juce::File> answer;
    bool replaceAnswer = false;
    std::vector<ProcessorPresetManager::FileRequest> requests;
    std::vector<ProcessorPresetManager::Alert> alerts;

    ~ScriptedChooser()
    {
        if (manager != nullptr)
        {
            manager->setFileChooserFunction (refuseDialog);
            manager->setAlertFunction (refuseAlert);
        }
    }

    void attachTo (ProcessorPresetManager& managerToAnswer)
    {
        manager = &managerToAnswer;
        manager->setFileChooserFunction ([this] (const ProcessorPresetManager::FileRequest& request)
                                         {
                                             requests.push_back (request);
                                             return answer;
                                         });
        manager->setAlertFunction ([this] (const ProcessorPresetManager::Alert& alert)
                                   {
                                       alerts.push_back (alert);
                                       return alert.isQuestion && replaceAnswer;
                                   });
    }

    ProcessorPresetManager* manager = nullptr;
};

inline juce::MemoryBlock stateBlobOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

inline juce::MemoryBlock blobOf (const juce::ValueTree& tree)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream stream (blob, false);
    tree.writeToStream (stream);
    stream.flush();
    return blob;
}

inline juce::ValueTree treeOf (const juce::MemoryBlock& blob)
{
    return juce::ValueTree::readFromData (blob.getData(), blob.getSize());
}

inline void writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());

    // replaceWithData deletes the file when given no bytes.
    if (bytes.isEmpty())
        ASSERT_TRUE (file.deleteFile() && file.create().wasOk());
    else
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

inline void writeFile (const juce::File& file, const juce::String& text)
{
    writeFile (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

/** Sets a parameter's plain value in the state tree; the parameter tree follows at once. */
inline void setStateValue (GuipluginAudioProcessor& processor, const juce::String& id, double plainValue)
{
    auto child = processor.getValueTreeState().state.getChildWithProperty ("id", id);
    ASSERT_TRUE (child.isValid());
    child.setProperty ("value", plainValue, nullptr);
}

inline float parameterValue (GuipluginAudioProcessor& processor, const juce::String& id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

/** A preset blob: this processor's state with another name and one parameter changed. */
inline juce::MemoryBlock presetBlob (GuipluginAudioProcessor& processor, const juce::String& storedName,
                                     const juce::String& id, double plainValue)
{
    auto tree = processor.getValueTreeState().state.createCopy();
    tree.setProperty ("Current_Selected_Preset", storedName, nullptr);
    tree.setProperty ("Preset_Has_Been_Modified", false, nullptr);
    tree.getChildWithProperty ("id", id).setProperty ("value", plainValue, nullptr);
    return blobOf (tree);
}

/** Runs the message loop until the condition holds, for at most about two seconds. */
inline bool runMessageLoopUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 200 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return condition();
}

/** The names of the files in a folder, sorted: shows leftovers such as temporary files. */
inline juce::StringArray fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());

    names.sort (false);
    return names;
}
} // namespace corvalin::test
