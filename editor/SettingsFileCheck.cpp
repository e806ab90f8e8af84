#include "editor/SettingsFileCheck.h"

#include <cstring>
#include <regex>

bool isReadableSettingsText (const juce::MemoryBlock& content)
{
    const auto* text = static_cast<const char*> (content.getData());
    const auto size = content.getSize();

    if (size == 0)
        return true;

    // The framework's XML reader also loops for ever on some damaged documents, so only its plain
    // properties form is let through: numeric "VALUE" entries in "PROPERTIES". A settings file is
    // some hundred bytes; the bound also keeps the pattern match shallow.
    if (size > 4096 || std::memchr (text, 0, size) != nullptr || ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return false;

    // Values are plain numbers (or inf and nan, which the editor brings into its limits): the
    // framework's number reader overflows on an exponent of many digits. Its XML reader takes the
    // two attributes in either order, either quote and spaces around "=", as other tools write them.
    static const std::regex readableForm = []
    {
        const std::string name = R"(name\s*=\s*("[A-Za-z0-9_]*"|'[A-Za-z0-9_]*'))";
        const std::string number = R"([-+]?(inf|nan|[0-9]{0,40}(\.[0-9]{0,40})?([eE][-+]?[0-9]{1,4})?)?)";
        const std::string value = R"(val\s*=\s*(")" + number + R"("|')" + number + R"('))";
        const std::string entry = R"(<VALUE\s+()" + name + R"(\s+)" + value + "|" + value + R"(\s+)" + name
                                  + R"()\s*/>\s*)";

        return std::regex (R"(\s*(<\?xml[^<>]*\?>\s*)?<PROPERTIES>\s*()" + entry + R"()*</PROPERTIES>\s*)");
    }();

    return std::regex_match (text, text + size, readableForm);
}

bool discardUnreadableSettingsFiles (juce::PropertiesFile::Options options)
{
    bool allReadable = true;

    for (const bool common : { true, false })
    {
        options.commonToAllUsers = common;
        const auto file = options.getDefaultFile();
        juce::MemoryBlock content;

        if (file.existsAsFile() && file.loadFileAsData (content) && ! isReadableSettingsText (content))
            allReadable = file.deleteFile() && allReadable;
    }

    return allReadable;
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
