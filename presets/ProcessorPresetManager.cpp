#include "presets/ProcessorPresetManager.h"

#include "presets/PresetBox.h"

#include <filesystem>

namespace
{
// The system lets an administrator write anywhere, so the permission bits themselves are asked too:
// a preset or folder that the user marked read-only is never replaced.
bool isMarkedReadOnly (const juce::File& file)
{
    if (! file.hasWriteAccess())
        return true;

    std::error_code error;
    const auto permissions =
        std::filesystem::status (std::filesystem::u8path (file.getFullPathName().toStdString()), error).permissions();

    if (error)
        return false;

    using std::filesystem::perms;
    return (permissions & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}
} // namespace

ProcessorPresetManager::ProcessorPresetManager (juce::AudioProcessor& processorToUse,
                                                juce::AudioProcessorValueTreeState& valueTreeStateToUse,
                                                const juce::File& presetFolderToUse,
                                                const juce::String& presetExtensionToUse)
    : processor (processorToUse),
      valueTreeState (valueTreeStateToUse),
      presetFolder (presetFolderToUse),
      presetExtension (presetExtensionToUse)
{
    if (! presetFolder.exists())
        presetFolder.createDirectory();

    valueTreeState.state.setProperty (currentPresetId, "Default", nullptr);
    valueTreeState.state.setProperty (presetModifiedId, false, nullptr);

    createDefaultPreset();
}

void ProcessorPresetManager::createDefaultPreset()
{
    const auto file = presetFolder.getChildFile ("Default" + presetExtension);

    if (! file.existsAsFile())
        savePreset (nullptr, file);
}

void ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    if (file == juce::File())
    {
        FileRequest request;
        request.isSave = true;
        request.title = "Choose output file location...";
        request.initialFileOrDirectory = presetFolder.getNonexistentChildFile ("New Preset", presetExtension, true);
        request.filePatterns = "*" + presetExtension;
        request.warnAboutOverwriting = true;

        const auto chosen = chooseFile (request);

        if (! chosen.has_value())
            return;

        file = *chosen;
    }

    // Values still pending go into the state before it is named after the preset, so that they are
    // part of the preset rather than an edit after it.
    valueTreeState.copyState();

    const auto name = file.getFileNameWithoutExtension();
    auto& state = valueTreeState.state;

    if (listenerToExclude != nullptr)
    {
        state.setPropertyExcludingListener (listenerToExclude, currentPresetId, name, nullptr);
        state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, false, nullptr);
    }
    else
    {
        state.setProperty (currentPresetId, name, nullptr);
        state.setProperty (presetModifiedId, false, nullptr);
    }

    juce::MemoryBlock data;
    processor.getStateInformation (data);

    writeReplacing (file, data);
}

bool ProcessorPresetManager::writeReplacing (const juce::File& file, const juce::MemoryBlock& data) const
{
    if ((file.exists() && isMarkedReadOnly (file)) || isMarkedReadOnly (file.getParentDirectory()))
        return false;

    // The old preset stays in place until the new one is on disk in full; a write that fails
    // part-way leaves it as it was, and the temporary file goes with this object. Its name does
    // not end with the preset extension, so a leftover from a crash is never listed as a preset.
    const juce::TemporaryFile temporary (
        file, file.getParentDirectory().getNonexistentChildFile ("." + file.getFileName(), ".tmp", false));
    bool written = false;

    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);

        if (! stream.openedOk())
            return false;

        written = stream.write (data.getData(), data.getSize());
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }

    // A short write is not reported by the stream, so the file's length is checked as well.
    if (! written || temporary.getFile().getSize() != (juce::int64) data.getSize())
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

void ProcessorPresetManager::loadPreset (juce::File file, PresetBox* box)
{
    if (! file.exists())
    {
        FileRequest request;
        request.isSave = false;
        request.title = "Choose preset...";
        request.initialFileOrDirectory = presetFolder;
        request.filePatterns = "*" + presetExtension;

        if (const auto chosen = chooseFile (request))
            file = *chosen;
    }

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return;

    juce::MemoryBlock data;

    while (! stream.isExhausted())
        if (stream.readIntoMemoryBlock (data, -1) == 0)
            break;

    processor.setStateInformation (data.getData(), (int) data.getSize());

    if (box != nullptr)
        box->bindStateValues();
}

void ProcessorPresetManager::setFileChooserFunction (FileChooserFunction newFunction)
{
    chooseFile = newFunction != nullptr ? std::move (newFunction) : FileChooserFunction { runFileChooser };
}

std::optional<juce::File> ProcessorPresetManager::runFileChooser (const FileRequest& request)
{
    juce::FileChooser chooser (request.title, request.initialFileOrDirectory, request.filePatterns, true, false,
                               nullptr);

    const auto chosen = request.isSave ? chooser.browseForFileToSave (request.warnAboutOverwriting)
                                       : chooser.browseForFileToOpen();

    if (! chosen)
        return std::nullopt;

    return chooser.getResult();
}
