#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where and under what name the editor keeps its settings: "CorvalinPro.settings", common to all
    users. */
juce::PropertiesFile::Options editorSettingsOptions();

/** Whether the framework can be trusted to read this settings file. Its XML and binary readers run
    past the end of text that is not valid UTF-8, its XML reader loops for ever on some damaged
    documents and its number reader overflows on long exponents, so only its XML form of numeric
    values passes, attributes in any order. Any other file (damaged, or not ours) holds no size worth
    keeping. */
bool isReadableSettingsText (const juce::MemoryBlock& content);

/** Removes the machine-wide and the user's settings file, as `options` places them, where it is not
    readable text; the editor writes a new one at its next resize, as it would over any file it could
    not read. False when such a file could not be removed (no write access to its folder): the
    framework must then not be handed either file. */
bool discardUnreadableSettingsFiles (juce::PropertiesFile::Options options);
