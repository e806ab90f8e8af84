/*
 * Checks how embedded resources are looked up by name, for their data and for their original
 * filename. Tables of names are run through both lookups, including near misses, an empty name and
 * null, which must give a null result. A hash computed here then shows that the data lookup goes
 * by hash alone, while the filename lookup rejects a name that merely shares one. The last test
 * makes sure no two listed names collide.
 */
#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace
{
// The lookup's hash of a resource name: signed bytes, 32-bit unsigned wrap-around.
std::int32_t nameHash (const char* name)
{
    // Unsigned, because signed overflow would be undefined. "Po" gives 31 * 80 + 111 = 2591, and
    // an empty name gives 0. The name must not be null.
    std::uint32_t hash = 0;

    for (; *name != 0; ++name)
        hash = 31u * hash + (std::uint32_t) (std::int32_t) (signed char)*name;

    return (std::int32_t)hash;
}

struct LookupCase
{
    const char* name;
    const char* expectedData;
    int expectedSize;
};

struct OriginalFilenameCase
{
    const char* name;
    const char* expectedFilename;
};

struct HashCase
{
    const char* name;
    std::int32_t expectedHash;
    const char* sameHash; // another string with the same hash
    const char* data;
};
} // namespace

TEST (BinaryDataLookup, FindsResourcesByExactNameOnly)
{
    const LookupCase cases[] = {
        {"Power_png", BinaryData::Power_png, BinaryData::Power_pngSize},
        {"power_png", nullptr, 0},
        {"Power.png", nullptr, 0},
        {"", nullptr, 0},
        {nullptr, nullptr, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name == nullptr ? "(null)" : c.name);
        // Starts at -1 so that a miss has to write 0 itself; a size left untouched would fail.
        int size = -1;
        // Compares addresses, not contents: the lookup must return the embedded array itself.
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), c.expectedData);
        EXPECT_EQ (size, c.expectedSize);
    }
}

TEST (BinaryDataLookup, PowerButtonIsAPng)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource ("Power_png", size);
    ASSERT_NE (data, nullptr);
    // Makes sure the eight signature bytes can be read before memcmp does so.
    ASSERT_GT (size, 8);
    EXPECT_EQ (std::memcmp (data, "\x89PNG\r\n\x1a\n", 8), 0);
}

TEST (BinaryDataLookup, OriginalFilenameKeepsSpacesAndMissingExtension)
{
    const OriginalFilenameCase cases[] = {
        {"B77_7_5__96_wav", "B77 7_5 _96.wav"},
        {"BACK_21x21png", "BACK_21x21png"},
        {"VogieSemiBoldExpanded_ttf", "Vogie-SemiBoldExpanded.ttf"},
        {"STUDER_A80_7_5_ips_1_wav", "STUDER_A80_7.5 ips_1.wav"},
        {"Power.png", nullptr},
        {"power_png", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name == nullptr ? "(null)" : c.name);
        const auto* filename = BinaryData::getNamedResourceOriginalFilename (c.name);

        if (c.expectedFilename == nullptr)
            EXPECT_EQ (filename, nullptr);
        else
            EXPECT_STREQ (filename, c.expectedFilename);
    }
}

TEST (BinaryDataLookup, MatchesOnTheNameHashAlone)
{
    // Changing the last two bytes by (+1, -31) keeps the hash.
    const HashCase cases[] = {
        {"Power_png", -1445494833, "Power_poH", BinaryData::Power_png},
        {"TypeA_png", -1799954927, "TypeA_poH", BinaryData::TypeA_png},
        {"VU1_x76_png", 1003202900, "VU1_x76_poH", BinaryData::VU1_x76_png},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (nameHash (c.name), c.expectedHash);
        // In "Power_png" the n becomes o, which adds 31 * 1, and the g (103) becomes H (72), which
        // takes 31 away.
        EXPECT_EQ (nameHash (c.sameHash), c.expectedHash);

        int size = 0;
        EXPECT_EQ (BinaryData::getNamedResource (c.name, size), c.data);
        EXPECT_EQ (BinaryData::getNamedResource (c.sameHash, size), c.data);
        // The same string that just found data finds no filename, so this lookup does not settle
        // for an equal hash.
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (c.sameHash), nullptr);
    }
}

// Since data is found by hash alone, two listed names sharing one could not be told apart. Each
// pair is compared once.
TEST (BinaryDataLookup, HashesOfAllNamesAreDistinct)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        for (int j = i + 1; j < BinaryData::namedResourceListSize; ++j)
            EXPECT_NE (nameHash (BinaryData::namedResourceList[i]), nameHash (BinaryData::namedResourceList[j]))
                << BinaryData::namedResourceList[i] << " and " << BinaryData::namedResourceList[j];
}
