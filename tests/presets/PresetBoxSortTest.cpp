// The preset box sorts a folder's presets by full path, case ignored, each new path after the ones
// equal to it. Over a large folder with many names that differ only in case, its order must be the
// one that inserting the listed paths one by one, walking the list from its start, gives.

#include "tests/presets/PresetTestSupport.h"

#include <random>

using namespace corvalin::test;

namespace
{
class PresetBoxSortTest : public PresetFolderTest
{
};

juce::StringArray insertedOneByOne (const juce::File& folder)
{
    juce::StringArray sorted;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto path = entry.getFile().getFullPathName();

        if (! entry.getFile().hasFileExtension (".vtz"))
            continue;

        int index = 0;

        while (index < sorted.size()
               && juce::CharacterFunctions::compareIgnoreCase (sorted[index].getCharPointer(), path.getCharPointer()) <= 0)
            ++index;

        sorted.insert (index, path);
    }

    return sorted;
}
} // namespace

TEST_F (PresetBoxSortTest, ManyPresetsAndNamesEqualButForCaseKeepTheOneByOneInsertionOrder)
{
    TestProcessor processor;
    const auto blob = stateBlobOf (processor);

    // Three letters from "aAbB" give many names that differ in case only.
    std::mt19937 random (5);
    const char letters[] = "aAbB";

    for (int i = 0; i < 400; ++i)
    {
        juce::String name;

        for (int letter = 0; letter < 3; ++letter)
            name += juce::String::charToString ((juce::juce_wchar) letters[random() % 4]);

        name += juce::String (i % 7);
        presetFolder().getChildFile (name + ".vtz").replaceWithData (blob.getData(), blob.getSize());
    }

    const auto expected = insertedOneByOne (presetFolder());
    ASSERT_GT (expected.size(), 200);

    PresetBox box (processor.getPresetManager());
    EXPECT_EQ (processor.getPresetManager().presetPaths, expected);
    EXPECT_EQ (box.getNumItems(), expected.size());
}
