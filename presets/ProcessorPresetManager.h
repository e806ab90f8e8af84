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

    ProcessorPresetManager (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState,
                            const juce::File& presetFolder, const juce::String& presetExtension);

    /** Saves the state; an empty file asks the user where. */
    void savePreset (juce::ValueTree::Listener* listenerToExclude, juce::File file);

    /** Loads a preset file; a missing file asks the user for one. */
    void loadPreset (juce::File file, PresetBox* box);

    void createDefaultPreset();

    juce::AudioProcessorValueTreeState& getValueTreeState() const { return valueTreeState; }
    const juce::File& getPresetFolder() const { return presetFolder; }
    const juce::String& getPresetExtension() const { return presetExtension; }
    const juce::Identifier& getPresetModifiedId() const { return presetModifiedId; }
    const juce::Identifier& getCurrentPresetId() const { return currentPresetId; }

    /** Replaces the modal file dialogs, so that save and load can be driven without a display. */
    void setFileChooserFunction (FileChooserFunction newFunction);

    /** The default answer: the framework's native modal file chooser. */
    static std::optional<juce::File> runFileChooser (const FileRequest& request);

    juce::StringArray presetPaths;

private:
    bool writeReplacing (const juce::File& file, const juce::MemoryBlock& data) const;

    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    const juce::Identifier presetModifiedId { "Preset_Has_Been_Modified" };
    const juce::Identifier currentPresetId { "Current_Selected_Preset" };
    const juce::File presetFolder;
    const juce::String presetExtension;
    FileChooserFunction chooseFile { runFileChooser };

    JUCE_DECLARE_NON_COPYABLE (ProcessorPresetManager)
};
