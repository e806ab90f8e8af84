#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace corvalin::test
{
namespace
{
std::string home;

void removeHome()
{
    if (! home.empty())
    {
        std::error_code ignored;
        std::filesystem::permissions (home, std::filesystem::perms::owner_all, ignored);
        for (auto& entry : std::filesystem::recursive_directory_iterator (home, ignored))
            std::filesystem::permissions (entry.path(), std::filesystem::perms::owner_all,
                                          std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all (home, ignored);
    }
}
} // namespace

const std::string& temporaryHome() { return home; }

void isolateUserFolders()
{
    if (! home.empty())
        return;

    std::string pattern = (std::filesystem::temp_directory_path() / "corvalin-test-home-XXXXXX").string();

    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary home folder");

    home = pattern;
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    unsetenv ("XDG_DOCUMENTS_DIR");

    // Without DISPLAY the framework connects to ":0.0", which may be the X server another test
    // started for itself and stops again, taking this process's connection with it. A display that
    // no server holds leaves the plug-in headless instead; tests that need a window set their own.
    if (std::getenv ("DISPLAY") == nullptr)
        setenv ("DISPLAY", ":4095", 1);
    std::atexit (removeHome);
}
} // namespace corvalin::test
