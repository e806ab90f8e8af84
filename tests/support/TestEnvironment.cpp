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

    // Without DISPLAY (or with an empty one) the framework falls back to display :0, which in a
    // parallel run may be another test's short-lived Xvfb: when that stops, this process dies with
    // it. The highest display number names a server that is never there.
    if (const char* display = std::getenv ("DISPLAY"); display == nullptr || *display == 0)
        setenv ("DISPLAY", ":65535", 1);
    std::atexit (removeHome);
}
} // namespace corvalin::test
