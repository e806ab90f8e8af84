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

    // The bits are unknown here, so the write access found above decides.
    if (error)
        return false;

    using std::filesystem::perms;
    // One write bit is enough to count as writable: mode 0444 is read-only, 0464 is not.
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

    // Set here as well, because createDefaultPreset leaves the state alone when its file already
    // exists.
    valueTreeState.state.setProperty (currentPresetId, "Default", nullptr);
    valueTreeState.state.setProperty (presetModifiedId, false, nullptr);

    // This may serialise the processor at once, so its state must be ready before it constructs
    // this object.
    createDefaultPreset();
}

void ProcessorPresetManager::createDefaultPreset()
{
    const auto file = presetFolder.getChildFile ("Default" + presetExtension);

    // An existing file is kept as it is. Naming the file here also keeps savePreset from opening a
    // dialog.
    if (! file.existsAsFile())
        savePreset (nullptr, file);
}

juce::Result ProcessorPresetManager::savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file)
{
    const bool chosenByTheUser = file == juce::File();

    if (chosenByTheUser)
    {
        FileRequest request;
        request.isSave = true;
        request.title = "Choose output file location...";
        request.initialFileOrDirectory = presetFolder.getNonexistentChildFile ("New Preset", presetExtension, true);
        request.filePatterns = "*" + presetExtension;
        request.warnAboutOverwriting = true;

        const auto chosen = chooseFile (request);

        if (! chosen.has_value())
            return juce::Result::ok();

        file = *chosen;

        // The framework's own dialog, used where there is no native one, adds no extension, and
        // asked about replacing the name as typed: the menu lists only files with the extension.
        if (! file.hasFileExtension (presetExtension))
        {
            file = file.getSiblingFile (file.getFileName() + presetExtension);

            if (file.exists()
                && ! showAlert ({ true, "File already exists",
                                  "There's already a file called: " + file.getFullPathName()
                                      + "\n\nAre you sure you want to overwrite it?" }))
                return juce::Result::ok();
        }
    }

    // Values still pending go into the state before it is named after the preset, so that they are
    // part of the preset rather than an edit after it.
    valueTreeState.copyState();

    auto& state = valueTreeState.state;
    const auto previousName = state.getProperty (currentPresetId);
    const auto previousModified = state.getProperty (presetModifiedId);

    // The blob carries the new name and the flag off, so they are set before it is taken.
    setPresetProperties (listenerToExclude, file.getFileNameWithoutExtension(), false);

    juce::MemoryBlock data;
    processor.getStateInformation (data);

    const auto written = writeReplacing (file, data);

    if (written.failed())
    {
        // Nothing was saved: the session still belongs to the preset it came from, changes and all.
        setPresetProperties (listenerToExclude, previousName, previousModified);

        if (chosenByTheUser)
            showAlert ({ false, "Preset not saved",
                         "The preset could not be saved as " + file.getFullPathName() + ": " + written.getErrorMessage()
                             + ".\n\nThe current settings are kept; save them under another name or in another folder." });
    }

    return written;
}

void ProcessorPresetManager::setPresetProperties (juce::ValueTree::Listener* listenerToExclude, const juce::var& name,
                                                  const juce::var& modified)
{
    auto& state = valueTreeState.state;

    if (listenerToExclude != nullptr)
    {
        state.setPropertyExcludingListener (listenerToExclude, currentPresetId, name, nullptr);
        state.setPropertyExcludingListener (listenerToExclude, presetModifiedId, modified, nullptr);
    }
    else
    {
        state.setProperty (currentPresetId, name, nullptr);
        state.setProperty (presetModifiedId, modified, nullptr);
    }
}

juce::Result ProcessorPresetManager::writeReplacing (const juce::File& file, const juce::MemoryBlock& data) const
{
    if (file.exists() && isMarkedReadOnly (file))
        return juce::Result::fail ("the file is read-only");

    if (isMarkedReadOnly (file.getParentDirectory()))
        return juce::Result::fail ("its folder is read-only");

    // The old preset stays in place until the new one is on disk in full; a write that fails
    // part-way leaves it as it was, and the temporary file goes with this object. Its name does
    // not end with the preset extension, so a leftover from a crash is never listed as a preset.
    const juce::TemporaryFile temporary (
        file, file.getParentDirectory().getNonexistentChildFile ("." + file.getFileName(), ".tmp", false));
    bool written = false;

    {
        juce::FileOutputStream stream (temporary.getFile(), 16384);

        if (! stream.openedOk())
            return juce::Result::fail ("the file could not be created (" + stream.getStatus().getErrorMessage() + ")");

        written = stream.write (data.getData(), data.getSize());
        stream.flush();
        written = written && stream.getStatus().wasOk();
    }

    // A short write is not reported by the stream, so the file's length is checked as well.
    if (! written || temporary.getFile().getSize() != (juce::int64) data.getSize())
        return juce::Result::fail ("it was cut short, perhaps because the disk is full");

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the file could not be replaced");

    return juce::Result::ok();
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

    // After a dismissed dialog this is still the missing file: it fails to open and the state
    // stays untouched.
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return;

    juce::MemoryBlock data;

    // A read that yields nothing before the end would otherwise repeat for ever.
    while (! stream.isExhausted())
        if (stream.readIntoMemoryBlock (data, -1) == 0)
            break;

    processor.setStateInformation (data.getData(), (int) data.getSize());

    // The box's values may still refer to the tree that was just replaced.
    if (box != nullptr)
        box->bindStateValues();
}

void ProcessorPresetManager::setFileChooserFunction (FileChooserFunction newFunction)
{
    // Null restores the default, so chooseFile is never empty; calling an empty std::function
    // would throw.
    chooseFile = newFunction != nullptr ? std::move (newFunction) : FileChooserFunction { runFileChooser };
}

void ProcessorPresetManager::setAlertFunction (AlertFunction newFunction)
{
    showAlert = newFunction != nullptr ? std::move (newFunction) : AlertFunction { runAlert };
}

bool ProcessorPresetManager::runAlert (const Alert& alert)
{
    if (alert.isQuestion)
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, alert.title, alert.message,
                                                   "Overwrite", "Cancel", nullptr, nullptr);

    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, alert.title, alert.message);
    return false;
}

std::optional<juce::File> ProcessorPresetManager::runFileChooser (const FileRequest& request)
{
    juce::FileChooser chooser (request.title, request.initialFileOrDirectory, request.filePatterns, true, false,
                               nullptr);

    const auto chosen = request.isSave ? chooser.browseForFileToSave (request.warnAboutOverwriting)
                                       : chooser.browseForFileToOpen();

    // Callers take any returned file as an answer, even an empty one, so a dismissal must return
    // no value.
    if (! chosen)
        return std::nullopt;

    return chooser.getResult();
}
