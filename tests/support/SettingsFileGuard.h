#pragma once

// The editor keeps its size in a settings file that the framework puts, on Linux, at
// /var/.CorvalinPro/CorvalinPro.settings when it can write there (machine-wide; tests run as
// root, so it can) and else at ~/.CorvalinPro/CorvalinPro.settings; on Windows in the
// CorvalinPro folder of ProgramData, else of the user's roaming AppData. A test that opens an
// editor holds this guard: it waits for any other test process that holds one, moves a
// machine-wide file that exists aside in memory, and on destruction removes whatever the test
// left and puts the original back, so a test neither sees nor leaves a settings file.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tests/support/TestEnvironment.h"

#if ! defined(_WIN32)
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>
#endif

namespace corvalin::test
{
class SettingsFileGuard
{
public:
#if defined(_WIN32)
    static std::filesystem::path machineWideFolder() { return folderIn ("ProgramData") / "CorvalinPro"; }
    static std::filesystem::path userFile() { return folderIn ("APPDATA") / "CorvalinPro" / "CorvalinPro.settings"; }
#else
    static std::filesystem::path machineWideFolder() { return "/var/.CorvalinPro"; }

    static std::filesystem::path userFile() { return folderIn ("HOME") / ".CorvalinPro" / "CorvalinPro.settings"; }
#endif
    static std::filesystem::path machineWideFile() { return machineWideFolder() / "CorvalinPro.settings"; }

    SettingsFileGuard()
    {
#if ! defined(_WIN32)
        // Test processes run in parallel: the lock on /var itself serialises every test that
        // touches the machine-wide file, and leaves no lock file behind. (The Windows tests take
        // turns in their Wine prefix.)
        lockHandle = ::open ("/var", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (lockHandle >= 0)
            ::flock (lockHandle, LOCK_EX);
#endif

        std::error_code ignored;
        const auto folder = machineWideFolder();
        folderExisted = std::filesystem::exists (folder, ignored);

        if (std::filesystem::is_directory (folder, ignored))
        {
            if (std::filesystem::is_regular_file (machineWideFile(), ignored))
            {
                std::ifstream in (machineWideFile(), std::ios::binary);
                savedContent = std::string (std::istreambuf_iterator<char> (in), {});
                savedPermissions = std::filesystem::status (machineWideFile(), ignored).permissions();
                std::filesystem::remove (machineWideFile(), ignored);
            }
        }
        else if (folderExisted)
        {
            // Something that is not a folder stands where the folder goes; keep it as it is.
            std::ifstream in (folder, std::ios::binary);
            savedBlocker = std::string (std::istreambuf_iterator<char> (in), {});
            std::filesystem::remove (folder, ignored);
        }

        removeUserFile();
    }

    ~SettingsFileGuard()
    {
        std::error_code ignored;
        const auto folder = machineWideFolder();

        if (! std::filesystem::is_directory (folder, ignored))
            std::filesystem::remove (folder, ignored);
        else
            std::filesystem::remove (machineWideFile(), ignored);

        if (savedContent.has_value())
        {
            {
                std::ofstream out (machineWideFile(), std::ios::binary | std::ios::trunc);
                out << *savedContent;
            }
            std::filesystem::permissions (machineWideFile(), savedPermissions, ignored);
        }
        else if (savedBlocker.has_value())
        {
            std::filesystem::remove_all (folder, ignored);
            std::ofstream out (folder, std::ios::binary | std::ios::trunc);
            out << *savedBlocker;
        }
        else if (! folderExisted)
        {
            std::filesystem::remove_all (folder, ignored);
        }

        removeUserFile();

#if ! defined(_WIN32)
        if (lockHandle >= 0)
        {
            ::flock (lockHandle, LOCK_UN);
            ::close (lockHandle);
        }
#endif
    }

    /** Puts a settings file in the framework's XML form with one sizeRatio entry in the
        machine-wide place; the value is written as given, so damaged values can be tried. */
    static void writeMachineWideSizeRatio (const std::string& value)
    {
        std::filesystem::create_directories (machineWideFolder());
        std::ofstream out (machineWideFile(), std::ios::binary | std::ios::trunc);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"sizeRatio\" val=\""
            << value << "\"/>\n</PROPERTIES>\n";
    }

    /** Makes the machine-wide place unwritable even for root: a plain file where the folder goes. */
    static void blockMachineWideFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all (machineWideFolder(), ignored);
        std::ofstream out (machineWideFolder(), std::ios::binary | std::ios::trunc);
    }

    static std::string read (const std::filesystem::path& file)
    {
        std::ifstream in (file, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    }

    SettingsFileGuard (const SettingsFileGuard&) = delete;
    SettingsFileGuard& operator= (const SettingsFileGuard&) = delete;

private:
    static std::filesystem::path folderIn (const char* variable)
    {
        const char* folder = std::getenv (variable);
        return std::filesystem::u8path (folder != nullptr ? folder : "");
    }

    // Only ever inside the temporary home of the test run, never a real user's folder.
    static void removeUserFile()
    {
#if defined(_WIN32)
        const auto insideHome = ! temporaryHome().empty();
#else
        const char* home = std::getenv ("HOME");
        const auto insideHome = home != nullptr && ! temporaryHome().empty() && temporaryHome() == home;
#endif

        if (insideHome)
        {
            std::error_code ignored;
            std::filesystem::remove_all (userFile().parent_path(), ignored);
        }
    }

    int lockHandle = -1;
    bool folderExisted = false;
    std::optional<std::string> savedContent, savedBlocker;
    std::filesystem::perms savedPermissions = std::filesystem::perms::unknown;
};
} // namespace corvalin::test
