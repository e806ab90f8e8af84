// State blobs that lead the framework past the data it was given: strings whose characters its
// string functions and its decoder would measure differently, and counts or lengths far beyond the
// bytes that follow. Each is refused like a blob holding no tree: no parameter and no preset
// property changes.

#include "tests/support/ProcessorHelpers.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <string>

using namespace corvalin::test;

namespace
{
std::string bytes (std::initializer_list<int> values)
{
    std::string text;
    for (auto v : values)
        text += (char) v;
    return text;
}

// Counts and lengths are the reader's compressed ints: a byte giving the number of bytes that follow.
std::string one() { return bytes ({ 1, 1 }); }

// A tree of type "T" with one string property "p" holding the given bytes, and no children.
std::string treeWithString (const std::string& value)
{
    return "T" + bytes ({ 0 }) + one() + "p" + bytes ({ 0, 1, (int) value.size() + 2, 5 }) + value + bytes ({ 0, 0 });
}

struct HostileBlob
{
    const char* name;
    std::string data;
};

const HostileBlob hostileBlobs[] = {
    { "type name cut inside a four-byte sequence", bytes ({ 0xf0, 0x1a }) },
    { "type name with a lone continuation byte", bytes ({ 'T', 0x80, 0, 0, 0 }) },
    { "property name that is not UTF-8", "T" + bytes ({ 0 }) + one() + bytes ({ 0xe2, 0x28, 0xa1, 0, 1, 1, 2, 0 }) },
    { "string value cut inside a sequence", treeWithString (bytes ({ 'a', 0xe2, 0x82 })) },
    { "string value with an invalid lead byte", treeWithString (bytes ({ 0xff, 'a', 'b' })) },
    { "property name in an overlong form", "T" + bytes ({ 0 }) + one() + bytes ({ 0xc0, 0x9d, 'x', 0, 1, 1, 2, 0 }) },
    { "string value in an overlong form", treeWithString (bytes ({ 'D', 0xe0, 0x81, 0x81, 'e' })) },
    // 0xffffff7f as a compressed int: four bytes, the largest count.
    { "two billion properties", "T" + bytes ({ 0, 4, 0xff, 0xff, 0xff, 0x7f }) },
    { "two billion children", "T" + bytes ({ 0, 0, 4, 0xff, 0xff, 0xff, 0x7f }) },
    { "array of two billion values",
      "T" + bytes ({ 0 }) + one() + "p" + bytes ({ 0, 1, 6, 7, 4, 0xff, 0xff, 0xff, 0x7f }) },
    // The reader reserves a binary value's whole claimed length before it reads.
    { "binary value of two gigabytes",
      "T" + bytes ({ 0 }) + one() + "p" + bytes ({ 0, 4, 0xff, 0xff, 0xff, 0x7f, 8, 1, 2, 0 }) },
};

class HostileStateBlob : public testing::TestWithParam<HostileBlob>
{
};
} // namespace

TEST_P (HostileStateBlob, IsRefusedAndChangesNothing)
{
    GuipluginAudioProcessor processor;
    setPlain (processor, ParameterIds::compKnob, 3.0f);
    flushParametersToState (processor);
    const auto before = stateOf (processor);
    const auto& data = GetParam().data;

    processor.setStateInformation (data.data(), (int) data.size());

    EXPECT_EQ (stateOf (processor), before);
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::compKnob), 3.0f);
}

INSTANTIATE_TEST_SUITE_P (Cases, HostileStateBlob, testing::ValuesIn (hostileBlobs),
                          [] (const auto& testCase)
                          {
                              std::string name = std::to_string (testCase.index) + "_";
                              for (const char* c = testCase.param.name; *c != 0; ++c)
                                  name += std::isalnum ((unsigned char) *c) ? *c : '_';
                              return name;
                          });

// The same encoding with well-formed content is read, so the cases above are refused for what
// they are named after.
TEST (HostileStateBlob, TheTableEncodingWithWellFormedContentRestores)
{
    const std::string blobs[] = {
        treeWithString ("abc"),
        treeWithString (bytes ({ 'a', 0xe2, 0x82, 0xac })),
        treeWithString (bytes ({ 0xed, 0xa0, 0x80 })), // a lone surrogate, as the framework writes it
        "T" + bytes ({ 0 }) + one() + bytes ({ 'q', 0, 1, 1, 2, 0 }),
        "T" + bytes ({ 0 }) + one() + "p" + bytes ({ 0, 1, 6, 7, 1, 1, 1, 1, 2, 0 }),
        "T" + bytes ({ 0 }) + one() + "p" + bytes ({ 0, 1, 3, 8, 1, 2, 0 }),
    };

    for (const auto& data : blobs)
    {
        GuipluginAudioProcessor processor;
        processor.setStateInformation (data.data(), (int) data.size());
        EXPECT_EQ (processor.getValueTreeState().state.getType().toString(), "T");
        EXPECT_EQ (processor.getValueTreeState().state.getNumProperties(), 1);
    }
}

TEST (HostileStateBlob, AWellFormedBlobOfAnotherTypeWithUnicodeStringsStillRestores)
{
    GuipluginAudioProcessor processor;
    juce::ValueTree tree ("Other");
    tree.setProperty ("Current_Selected_Preset", juce::String (juce::CharPointer_UTF8 ("Bänd \xe2\x82\xac")), nullptr);
    tree.appendChild (
        juce::ValueTree ("PARAM").setProperty ("id", ParameterIds::compKnob, nullptr).setProperty ("value", 7.0,
                                                                                                   nullptr),
        nullptr);
    juce::MemoryOutputStream stream;
    tree.writeToStream (stream);

    processor.setStateInformation (stream.getData(), (int) stream.getDataSize());

    EXPECT_EQ (processor.getValueTreeState().state.getType().toString(), "Other");
    EXPECT_EQ (processor.getValueTreeState().state.getProperty ("Current_Selected_Preset").toString(),
               juce::String (juce::CharPointer_UTF8 ("Bänd \xe2\x82\xac")));
    EXPECT_FLOAT_EQ (raw (processor, ParameterIds::compKnob), 7.0f);
}
