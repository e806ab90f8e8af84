#include "editor/SettingsFileCheck.h"

#include <cstring>

bool isReadableSettingsText (const juce::MemoryBlock& content)
{
    const auto* text = static_cast<const char*> (content.getData());
    const auto size = content.getSize();

    // A zero byte ends the text the XML reader sees and marks the binary formats, whose strings the
    // framework decodes just as trustingly.
    return size == 0
           || (std::memchr (text, 0, size) == nullptr && juce::CharPointer_UTF8::isValidString (text, (int) size));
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
