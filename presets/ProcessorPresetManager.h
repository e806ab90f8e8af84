#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

class PresetBox;

/** Keeps the presets as files in one folder and moves the plug-in state between them and the processor. */
class ProcessorPresetManager
{
public:
    /** What save and load ask of the user: a file to save to, or a preset to open. */
    struct FileRequest
    {
        bool isSave = false;
        juce::String title;
        juce::File initialFileOrDirectory;
        juce::String filePatterns;
        bool warnAboutOverwriting = false;
    };

    /** Answers a request with the chosen file, or with nothing when the user dismissed the dialog. */
    using FileChooserFunction = std::function<std::optional<juce::File> (const FileRequest&)>;

    /** What save tells the user beside the dialog: a question before a file is replaced, or why a
        save failed. */
    struct Alert
    {
        bool isQuestion = false;
        juce::String title;
        juce::String message;
    };

    /** Answers a question (true: go ahead), or shows an alert without waiting for it and gives false. */
    using AlertFunction = std::function<bool (const Alert&)>;

    ProcessorPresetManager (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState,
                            const juce::File& presetFolder, const juce::String& presetExtension);

    /** Saves the state; an empty file asks the user where. When the file cannot be written, the
        state is left as it was, a user who chose the file is told why, and the result says why. */
    juce::Result savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file);

    /** Loads a preset file; a missing file asks the user for one. */
    void loadPreset (juce::File file, PresetBox* box);

    void createDefaultPreset();

    juce::AudioProcessorValueTreeState& getValueTreeState() const { return valueTreeState; }
    const juce::File& getPresetFolder() const { return presetFolder; }
    const juce::String& getPresetExtension() const { return presetExtension; }
    const juce::Identifier& getPresetModifiedId() const { return presetModifiedId; }
    const juce::Identifier& getCurrentPresetId() const { return currentPresetId; }

    /** Replace the modal file dialogs and the alerts, so that save and load can be driven without
        a display. */
    void setFileChooserFunction (FileChooserFunction newFunction);
    void setAlertFunction (AlertFunction newFunction);

    /** The default answer: the framework's native modal file chooser. */
    static std::optional<juce::File> runFileChooser (const FileRequest& request);

    /** The default alert: the framework's modal question box, or its asynchronous message box. */
    static bool runAlert (const Alert& alert);

    juce::StringArray presetPaths;

private:
    juce::Result writeReplacing (const juce::File& file, const juce::MemoryBlock& data) const;
    void setPresetProperties (juce::ValueTree::Listener* listenerToExclude, const juce::var& name,
                              const juce::var& modified);

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };
    const juce::Identifier currentPresetId { "Current_Selected_Preset" };
    const juce::File presetFolder;
    const juce::String presetExtension;
    FileChooserFunction chooseFile { runFileChooser };
    AlertFunction showAlert { runAlert };

    JUCE_DECLARE_NON_COPYABLE (ProcessorPresetManager)
};
