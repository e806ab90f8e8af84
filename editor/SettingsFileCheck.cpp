#include "editor/SettingsFileCheck.h"

#include <cstring>
#include <regex>

bool isReadableSettingsText (const juce::MemoryBlock& content)
{
    const auto* text = static_cast<const char*> (content.getData());
    const auto size = content.getSize();

    if (size == 0)
        return true;

    // The framework's XML reader also loops for ever on some damaged documents, so only the form
    // the editor itself writes is let through: a few numeric "VALUE" entries in "PROPERTIES". A
    // settings file is some hundred bytes; the bound also keeps the pattern match shallow.
    if (size > 4096 || std::memchr (text, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return false;

    // Values are plain numbers (or inf and nan, which the editor brings into its limits): the framework's number reader overflows on an exponent of many digits.
    static const std::regex ownForm (
        R"(\s*(<\?xml[^<>]*\?>\s*)?<PROPERTIES>\s*)"
        R"((<VALUE\s+name="[A-Za-z0-9_]*"\s+val="[-+]?(inf|nan|[0-9]{0,40}(\.[0-9]{0,40})?([eE][-+]?[0-9]{1,4})?)?"\s*/>\s*)*)"
        R"(</PROPERTIES>\s*)");
    return std::regex_match (text, text + size, ownForm);
}

void discardUnreadableSettingsFiles (juce::PropertiesFile::Options options)
{
    for (const bool common : { true, false })
    {
        options.commonToAllUsers = common;
        const auto file = options.getDefaultFile();
        juce::MemoryBlock content;

        if (file.existsAsFile() && file.loadFileAsData (content) && ! isReadableSettingsText (content))
            file.deleteFile();
    }
}

juce::PropertiesFile::Options editorSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "CorvalinPro";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    return options;
}
