// Reads arbitrary bytes as the editor's settings file: the framework's properties file (binary,
// compressed or XML) and the one key the editor takes from it, "sizeRatio".

#include "tests/fuzz/FuzzSupport.h"

namespace
{
juce::File settingsFile;
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;

juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "CorvalinPro";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    return options;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    corvalin::test::isolateUserFolders();
    juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    settingsFile = juce::File (corvalin::test::temporaryHome()).getChildFile ("CorvalinPro.settings");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (! settingsFile.replaceWithData (data, size))
        return 0;

    {
        juce::PropertiesFile settings (settingsFile, settingsOptions());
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
