// Reads arbitrary bytes as the editor's settings file, the way the editor does: its check first, then
// the framework's properties file (binary, compressed or XML) and the one key it takes, "sizeRatio".
//
// CORVALIN_FUZZ_WRITE_SEEDS=dir writes the seed corpus with the framework's own writer and exits.

#include "editor/SettingsFileCheck.h"
#include "tests/fuzz/FuzzSupport.h"

namespace
{
juce::File settingsFile;
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;

// The file as the framework writes it in each of its storage formats, and as a hand edit leaves it.
void writeSeeds (const juce::File& folder)
{
    folder.createDirectory();
    const struct { const char* name; juce::PropertiesFile::StorageFormat format; } formats[] = {
        { "xml", juce::PropertiesFile::storeAsXML },
        { "binary", juce::PropertiesFile::storeAsBinary },
        { "compressed", juce::PropertiesFile::storeAsCompressedBinary },
    };

    for (const auto& format : formats)
    {
        auto options = editorSettingsOptions();
        options.storageFormat = format.format;
        juce::PropertiesFile settings (folder.getChildFile (format.name), options);
        settings.setValue ("sizeRatio", 0.7497414946556091);
        settings.saveIfNeeded();
    }

    folder.getChildFile ("text").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"sizeRatio\" val=\"large\"/>\n</PROPERTIES>\n");
    folder.getChildFile ("reordered").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE val = '1.0' name=\"sizeRatio\"/>\n</PROPERTIES>\n");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    corvalin::test::isolateUserFolders();
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    settingsFile = juce::File (corvalin::test::temporaryHome()).getChildFile ("CorvalinPro.settings");

    if (const char* folder = std::getenv ("CORVALIN_FUZZ_WRITE_SEEDS"))
    {
        writeSeeds (juce::File (folder));
        std::exit (0);
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (! settingsFile.replaceWithData (data, size))
        return 0;

    // The editor discards a file its check refuses before the framework reads it.
    if (! isReadableSettingsText (juce::MemoryBlock (data, size)))
        return 0;

    {
        juce::PropertiesFile settings (settingsFile, editorSettingsOptions());
        volatile auto ratio = settings.getDoubleValue ("sizeRatio", 0.75);
        (void) ratio;
    }

    // Reading alone never rewrites the file.
    juce::MemoryBlock after;
    settingsFile.loadFileAsData (after);

    if (after != juce::MemoryBlock (data, size))
        corvalin::fuzz::fail();

    return 0;
}
