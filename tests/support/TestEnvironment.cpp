#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#if ! defined(_WIN32)
 #include <unistd.h>
#endif

namespace corvalin::test
{
namespace
{
std::string home;

#if ! defined(_WIN32)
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
#endif
} // namespace

const std::string& temporaryHome() { return home; }

void isolateUserFolders()
{
    if (! home.empty())
        return;

#if defined(_WIN32)
    // Windows finds the documents and application-data folders through the user's profile, not
    // through variables a process could point elsewhere. The tests run only in a Wine prefix of the
    // build tree whose runner (tools/windows/wine-run.sh) empties those folders for each test and
    // names the profile here; anywhere else they would write into a real user's folders.
    const char* profile = std::getenv ("CORVALIN_TEST_PROFILE");

    if (profile == nullptr || *profile == 0)
        throw std::runtime_error ("the Windows tests run only through tools/windows/wine-run.sh");

    home = profile;
#else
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
#endif
}
} // namespace corvalin::test
