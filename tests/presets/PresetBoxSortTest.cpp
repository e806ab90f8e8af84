// The preset box sorts a folder's presets by full path, case ignored by upper-casing each
// character, each new path after the ones equal to it. The orders below are written out by hand.

#include "tests/presets/PresetTestSupport.h"

using namespace corvalin::test;

namespace
{
class PresetBoxSortTest : public PresetFolderTest
{
};

juce::StringArray listedNames (const ProcessorPresetManager& manager)
{
    juce::StringArray names;

    for (const auto& path : manager.presetPaths)
        names.add (juce::File (path).getFileNameWithoutExtension());

    return names;
}
} // namespace

TEST_F (PresetBoxSortTest, PresetsAreOrderedByTheirUpperCasedPaths)
{
    const struct
    {
        const char* name;
        juce::StringArray presets;
        juce::StringArray expected;
    } cases[] = {
        // Upper-cased, "_" and "`" lie above "Z"; lower-cased, "_" would lie below "a".
        { "punctuation between the letter cases",
          { "a_b", "a`b", "aab", "aZb" },
          { "aab", "aZb", "a_b", "a`b", "Default" } },
        { "letters whatever their case", { "b", "C", "a1", "A" }, { "A", "a1", "b", "C", "Default" } },
        // Whole names with the extension: a space and "-" sort before the dot, a digit after it.
        { "the extension takes part",
          { "Default0", "Default 2", "Default-x", "1", "10", "9" },
          { "1", "10", "9", "Default 2", "Default-x", "Default", "Default0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        removeDocumentsFolder();
        TestProcessor processor;
        const auto blob = stateBlobOf (processor);

        for (const auto& name : c.presets)
            writeFile (presetFolder().getChildFile (name + ".vtz"), blob);

        PresetBox box (processor.getPresetManager());
        EXPECT_EQ (listedNames (processor.getPresetManager()), c.expected);
        EXPECT_EQ (box.getNumItems(), c.expected.size());
    }
}

TEST_F (PresetBoxSortTest, NamesEqualButForCaseKeepTheOrderOfTheListing)
{
    TestProcessor processor;
    const auto blob = stateBlobOf (processor);
    const juce::StringArray equalButForCase { "abc", "ABC", "Abc", "aBc" };

    for (const auto& name : equalButForCase)
        writeFile (presetFolder().getChildFile (name + ".vtz"), blob);

    juce::StringArray listingOrder;

    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder(), false, "*", juce::File::findFiles))
        if (equalButForCase.contains (entry.getFile().getFileNameWithoutExtension()))
            listingOrder.add (entry.getFile().getFileNameWithoutExtension());

    PresetBox box (processor.getPresetManager());
    auto expected = listingOrder;
    expected.add ("Default");
    EXPECT_EQ (listedNames (processor.getPresetManager()), expected);
}
