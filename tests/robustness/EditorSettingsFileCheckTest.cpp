// A settings file that the framework's readers would run past the end of (text that is not UTF-8,
// or binary) is discarded by the editor before it is read: the editor opens at its default size
// and writes a good file in its place. What the readers read safely is kept, whatever tool wrote it.

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/ScopedFilePermissionsObeyed.h"
#include "tests/support/SkipOnWindows.h"

#include <fstream>

using namespace corvalin::test;

namespace
{
struct SettingsCase
{
    const char* name;
    std::string content;
    bool readable;
};

const std::string xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

const SettingsCase settingsCases[] = {
    { "XML that is not UTF-8", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE\xa3\xc1\r\xf1", false },
    { "binary with a cut string", std::string ("PROP\x01\x00\x00\x00sizeRat\xe2", 17), false },
    { "zero bytes", std::string (64, '\0'), false },
    { "attributes in another order", xmlHead + "  <VALUE val=\"1.0\" name=\"sizeRatio\"/>\n</PROPERTIES>\n", true },
    { "single quotes, spaces around the equals signs",
      xmlHead + "  <VALUE val = '1.0'  name = 'sizeRatio' />\n</PROPERTIES>\n", true },
};

void writeMachineWideFile (const std::string& content)
{
    std::filesystem::create_directories (SettingsFileGuard::machineWideFolder());
    std::ofstream (SettingsFileGuard::machineWideFile(), std::ios::binary | std::ios::trunc) << content;
}
} // namespace

// Each readable file holds a ratio of 1.
TEST_F (EditorTest, UnreadableSettingsFilesAreReplacedAndReadableOnesOpenAtTheirStoredSize)
{
    for (const auto& c : settingsCases)
    {
        SCOPED_TRACE (c.name);
        writeMachineWideFile (c.content);

        openEditor();
        EXPECT_EQ (editor->getBounds(), c.readable ? juce::Rectangle<int> (0, 0, 967, 440)
                                                   : juce::Rectangle<int> (0, 0, 725, 330));
        closeEditor();

        const auto xml = juce::XmlDocument::parse (juce::File (SettingsFileGuard::machineWideFile().string()));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    }
}

// Without write access to the machine-wide folder, a file there that the framework cannot read
// safely cannot be removed either: the editor opens at its default size without reading it, and
// stores its size nowhere.
TEST_F (EditorTest, AnUnreadableSettingsFileThatCannotBeRemovedIsNeverRead)
{
    CORVALIN_SKIP_ON_WINDOWS ("a read-only folder does not keep its files from being removed there");
    // Text where a number belongs: read, it would open the window at its smallest size.
    const std::string unreadable = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                   "  <VALUE name=\"sizeRatio\" val=\"large\"/>\n</PROPERTIES>\n";
    writeMachineWideFile (unreadable);

    namespace fs = std::filesystem;
    fs::permissions (SettingsFileGuard::machineWideFolder(), fs::perms::owner_read | fs::perms::owner_exec);

    {
        ScopedFilePermissionsObeyed obeyed;
        ASSERT_FALSE (juce::File (SettingsFileGuard::machineWideFile().string()).deleteFile());

        openEditor();
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 725, 330));
        editor->setSize (967, 440);
        closeEditor();
    }

    fs::permissions (SettingsFileGuard::machineWideFolder(), fs::perms::owner_all);
    EXPECT_EQ (SettingsFileGuard::read (SettingsFileGuard::machineWideFile()), unreadable);
    EXPECT_FALSE (fs::exists (SettingsFileGuard::userFile()));
}
