#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The framework's XML and binary readers of a settings file run past the end of text that is not
    valid UTF-8. A file like that (damaged, or not ours) holds no size worth keeping. */
bool isReadableSettingsText (const juce::MemoryBlock& content);

/** Removes the machine-wide and the user's settings file, as `options` places them, where it is not
    readable text; the editor writes a new one at its next resize, as it would over any file it could
    not read. */
void discardUnreadableSettingsFiles (juce::PropertiesFile::Options options);
