/*
 * Wraps the platform's dynamic loader behind an untyped handle, which must stay open for as long
 * as anything found through it is in use.
 */
#include "host/SharedLibrary.h"

#if defined(_WIN32)
 #include <filesystem>
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace corvalin::host
{
#if defined(_WIN32)
void* openLibrary (const std::string& path, std::string& error)
{
    // The path is UTF-8, so it is widened for the W function.
    auto* library = LoadLibraryW (std::filesystem::u8path (path).wstring().c_str());

    if (library == nullptr)
        error = "LoadLibrary failed with error " + std::to_string (GetLastError());

    return reinterpret_cast<void*> (library);
}

void* findSymbol (void* library, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (library), name));
}

void closeLibrary (void* library) { FreeLibrary (static_cast<HMODULE> (library)); }
#else
void* openLibrary (const std::string& path, std::string& error)
{
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load instead of a
    // later call; RTLD_LOCAL keeps the module's symbols away from libraries loaded after it.
    auto* library = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
        error = dlerror();

    return library;
}

void* findSymbol (void* library, const char* name) { return dlsym (library, name); }

void closeLibrary (void* library) { dlclose (library); }
#endif
} // namespace corvalin::host
