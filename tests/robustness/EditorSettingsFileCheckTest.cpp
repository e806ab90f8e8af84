// A settings file that the framework's readers would run past the end of (text that is not UTF-8,
// or binary) is discarded by the editor before it is read: the editor opens at its default size
// and writes a good file in its place.

#include "tests/editor/EditorTestSupport.h"

#include <fstream>

using namespace corvalin::test;

namespace
{
struct UnreadableSettings
{
    const char* name;
    std::string content;
};

const UnreadableSettings unreadableSettings[] = {
    { "XML that is not UTF-8", "<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE\xa3\xc1\r\xf1" },
    { "binary with a cut string", std::string ("PROP\x01\x00\x00\x00sizeRat\xe2", 17) },
    { "zero bytes", std::string (64, '\0') },
};
} // namespace

TEST_F (EditorTest, UnreadableSettingsFilesAreReplacedAndTheEditorOpensAtItsDefaultSize)
{
    for (const auto& c : unreadableSettings)
    {
        SCOPED_TRACE (c.name);
        std::filesystem::create_directories (SettingsFileGuard::machineWideFolder());
        std::ofstream (SettingsFileGuard::machineWideFile(), std::ios::binary) << c.content;

        openEditor();
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 725, 330));
        closeEditor();

        const auto xml = juce::XmlDocument::parse (juce::File (SettingsFileGuard::machineWideFile().string()));
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    }
}
