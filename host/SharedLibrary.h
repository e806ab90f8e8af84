#pragma once

// Loads a module the way the platform's hosts do: dlopen on Linux, LoadLibrary on Windows.

#include <string>

namespace corvalin::host
{
/** The library's handle, or null with error saying why. */
void* openLibrary (const std::string& path, std::string& error);
void* findSymbol (void* library, const char* name);
void closeLibrary (void* library);
} // namespace corvalin::host
