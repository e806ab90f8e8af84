// Where and how the editor stores its size: "sizeRatio" in CorvalinPro.settings, in the
// framework's XML form, machine-wide when that place can be written and else in the user's home.

#include "tests/editor/EditorTestSupport.h"

using namespace corvalin::test;

namespace
{
/** The stored "sizeRatio", read as XML without the framework's properties classes; NaN if absent. */
double storedSizeRatio (const std::filesystem::path& file)
{
    const auto xml = juce::XmlDocument::parse (juce::File (file.string()));

    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return std::numeric_limits<double>::quiet_NaN();

    const auto* entry = xml->getChildByAttribute ("name", "sizeRatio");
    return entry != nullptr ? entry->getDoubleAttribute ("val", std::numeric_limits<double>::quiet_NaN())
                            : std::numeric_limits<double>::quiet_NaN();
}
} // namespace

// 725 / 967 in single precision, widened: the ratio that a 725-wide window stores.
constexpr double ratioOf725 = 0.7497414946556091;

TEST_F (EditorTest, StoresTheSizeRatioInTheMachineWideFile)
{
    openEditor();
    closeEditor();

    ASSERT_TRUE (std::filesystem::is_regular_file (SettingsFileGuard::machineWideFile()));
    EXPECT_EQ (storedSizeRatio (SettingsFileGuard::machineWideFile()), ratioOf725);
    EXPECT_FALSE (std::filesystem::exists (SettingsFileGuard::userFile()));
}

TEST_F (EditorTest, ResizingStoresTheNewRatioForTheNextWindow)
{
    openEditor();
    editor->setSize (967, 440);
    closeEditor();

    EXPECT_EQ (storedSizeRatio (SettingsFileGuard::machineWideFile()), 1.0);

    openEditor();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 967, 440));
}

// A width over 967 in single precision can fall just short of the width it came from (for about
// half of all widths); the window must still come back at that width, every time it opens.
TEST_F (EditorTest, AResizedWindowOpensAgainAtItsWidthEveryTime)
{
    for (const int width : { 243, 800, 1000, 1449 })
    {
        SCOPED_TRACE (width);
        openEditor();
        editor->setSize (width, 440 * width / 967);
        closeEditor();

        for (int opening = 0; opening < 3; ++opening)
        {
            openEditor();
            EXPECT_EQ (editor->getWidth(), width);
            EXPECT_EQ (editor->getHeight(), (int) (440.0 * (double) ((float) width / 967.0f)));
            closeEditor();
        }
    }
}

// When the machine-wide place cannot be written (here a plain file stands where its folder
// goes, which stops even root), the editor keeps its size in the user's own file.
TEST_F (EditorTest, FallsBackToTheUserFileWhenTheMachineWideOneCannotBeWritten)
{
    SettingsFileGuard::blockMachineWideFolder();

    openEditor();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 725, 330));
    closeEditor();

    EXPECT_TRUE (std::filesystem::is_regular_file (SettingsFileGuard::machineWideFolder()));
    ASSERT_TRUE (std::filesystem::is_regular_file (SettingsFileGuard::userFile()));
    EXPECT_EQ (storedSizeRatio (SettingsFileGuard::userFile()), ratioOf725);

    openEditor();
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 725, 329));
}
