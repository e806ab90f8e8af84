/*
 * Checks that creating a plug-in instance leaves a default preset on disk whose bytes equal the
 * instance's state without the trailer that bareBlobOf cuts off. The test clears the maker's
 * folder, loads the bundle, creates the plug-in and compares the two.
 */
#include "tests/support/TestEnvironment.h"
#include "host/Vst3Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

namespace
{
namespace fs = std::filesystem;

std::vector<std::uint8_t> bytesOf (const fs::path& path)
{
    std::ifstream stream (path, std::ios::binary);
    // Stream-buffer iterators copy raw bytes, white space included; a file that cannot be opened
    // gives an empty vector.
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

std::uint64_t littleEndian64 (const std::uint8_t* bytes)
{
    std::uint64_t value = 0;

    // Starts at the top byte: 2C 01 and six zero bytes give 1, then 1 * 256 + 44 = 300.
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];

    return value;
}

// The VST3 client appends to the plug-in's blob a zero 64-bit word, its own private tree, that
// tree's size as a 64-bit word and the marker; what stands before them is the bare blob.
std::optional<std::vector<std::uint8_t>> bareBlobOf (const std::vector<std::uint8_t>& state)
{
    static constexpr char marker[] = "JUCEPrivateData";
    const auto markerSize = sizeof (marker) - 1;

    if (state.size() < markerSize + 16
        || std::memcmp (state.data() + state.size() - markerSize, marker, markerSize) != 0)
        return std::nullopt;

    const auto sizeWordAt = state.size() - markerSize - 8;
    const auto privateSize = littleEndian64 (state.data() + sizeWordAt);

    if (privateSize + 8 > sizeWordAt)
        return std::nullopt;

    // With 151 bytes and a private size of 20, the size word is at 128 and the zero word at 128 -
    // 20 - 8 = 100, so the blob is the first 100 bytes.
    const auto zeroWordAt = sizeWordAt - privateSize - 8;

    if (littleEndian64 (state.data() + zeroWordAt) != 0)
        return std::nullopt;

    return std::vector<std::uint8_t> (state.begin(), state.begin() + (std::ptrdiff_t) zeroWordAt);
}
} // namespace

TEST (DefaultPresetThroughBundle, ANewInstanceLeavesADefaultPresetHoldingItsBareStateBlob)
{
    const auto documents = fs::path (corvalin::test::temporaryHome()) / "Documents";
    const auto makerFolder = documents / "Quillmark";
    const auto preset = makerFolder / "Presets" / "CorvalinPro" / "Default.vtz";
    // A failed assertion returns before the last line and leaves the folder behind; an old preset
    // would then satisfy the file check.
    fs::remove_all (makerFolder);

    {
        // This scope ends the plug-in, then its module, before the folder is removed.
        std::string error;
        auto module = corvalin::host::Module::load (CORVALIN_VST3_BUNDLE, error);
        ASSERT_NE (module, nullptr) << error;

        corvalin::host::Plugin plugin (*module);
        ASSERT_TRUE (plugin.isValid());
        ASSERT_TRUE (fs::is_regular_file (preset));

        const auto blob = bareBlobOf (plugin.getState());
        ASSERT_TRUE (blob.has_value());
        EXPECT_EQ (bytesOf (preset), *blob);
    }

    fs::remove_all (makerFolder);
}
