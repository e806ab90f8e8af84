// Loads arbitrary bytes as a preset file from the preset folder, the way a damaged or foreign file
// there is loaded: a file that holds no state changes no parameter, and no other preset is touched.
//
// CORVALIN_FUZZ_WRITE_SEEDS=dir writes the seed corpus through the preset manager and exits.

#include "tests/fuzz/FuzzSupport.h"
#include "processor/ParameterIds.h"

namespace
{
corvalin::fuzz::Session* session = nullptr;
juce::File presetFile, defaultPreset;
juce::MemoryBlock defaultPresetBytes;

void loadPreset (const juce::File& file)
{
    auto& manager = session->processor->getPresetManager();
    manager.setFileChooserFunction ([] (const auto&) { return std::optional<juce::File>(); });
    manager.loadPreset (file, nullptr);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    session = new corvalin::fuzz::Session();
    const auto folder = GuipluginAudioProcessor::getPresetFolder();
    folder.createDirectory();
    presetFile = folder.getChildFile ("Fuzzed.vtz");
    defaultPreset = folder.getChildFile ("Default.vtz");

    if (! defaultPreset.existsAsFile())
        defaultPreset.replaceWithData (session->initialState.getData(), session->initialState.getSize());

    defaultPreset.loadFileAsData (defaultPresetBytes);

    // The seeds: the "Default" preset this instance wrote, and one saved with moved parameters.
    if (const char* folderName = std::getenv ("CORVALIN_FUZZ_WRITE_SEEDS"))
    {
        const juce::File seeds (folderName);
        seeds.createDirectory();
        defaultPreset.copyFileTo (seeds.getChildFile ("default"));
        auto& processor = *session->processor;
        corvalin::test::setPlain (processor, ParameterIds::compKnob, 4.0f);
        corvalin::test::setPlain (processor, ParameterIds::typeBbutton, 1.0f);
        corvalin::test::flushParametersToState (processor);
        processor.getPresetManager().savePreset (nullptr, seeds.getChildFile ("saved"));
        std::exit (0);
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    session->reset();
    const auto before = corvalin::fuzz::parameterValues (*session->processor);

    if (! presetFile.replaceWithData (data, size))
        return 0;

    loadPreset (presetFile);

    // Only a blob that holds a tree may change a parameter. The processor refused it before the
    // framework's reader saw it if it was unsafe to read, so it is read again only then.
    if (corvalin::fuzz::parameterValues (*session->processor) != before
        && ! (size > 0 && juce::ValueTree::readFromData (data, size).isValid()))
        corvalin::fuzz::fail();

    juce::MemoryBlock defaultNow, fileNow;
    defaultPreset.loadFileAsData (defaultNow);
    presetFile.loadFileAsData (fileNow);

    // Loading reads: the loaded file and the other presets stay as they were.
    if (defaultNow != defaultPresetBytes || fileNow != juce::MemoryBlock (data, size))
        corvalin::fuzz::fail();

    return 0;
}
