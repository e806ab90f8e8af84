// Drives the built CorvalinPro.aaxdll as an AAX host does, through the AAX host library: loaded
// by the platform's loader and reached only through its seven entry points and our stand-in
// interface. The VST3 module, loaded beside it through the VST3 host library, is the reference
// for what the plug-in does with audio.

#include "aax/AaxHostInterface.h"
#include "host/AaxHost.h"
#include "host/Vst3Host.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#if defined(_WIN32)
 #include "host/SharedLibrary.h"
 #include <windows.h>
#else
 #include <elf.h>
#endif
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace corvalin::aax;

using corvalin::host::EntryPoints;
using corvalin::host::HostStemSupport;
using corvalin::host::InstancePtr;
using corvalin::host::PropertyList;
using corvalin::host::RecordedCollection;

// Owns the loaded module for the whole suite. The entry points below are copied out of it, so they
// can be called only while this pointer holds the library; TearDownTestSuite clears both together
// so that no stale function pointer is left behind.
std::unique_ptr<corvalin::host::AaxModuleLibrary> library;
EntryPoints module;

constexpr auto monoId = fourCharCode ("jcaa");
constexpr auto stereoId = fourCharCode ("jcbb");
constexpr auto stateChunk = fourCharCode ("juce");
constexpr double sampleRate = 48000.0;

// Keeps the declared order, because the instance's parameter list is compared with it as a
// sequence. A reordered parameter fails the test just as a missing one does.
const std::vector<std::string> processorParameterIds (ParameterIds::all.begin(), ParameterIds::all.end());

class AaxModule : public testing::Test
{
protected:
    // Loads the module once for all tests of the fixture. A failed ASSERT here only leaves this
    // function, so SetUp checks the library again before it calls through entry points that were
    // never filled in.
    static void SetUpTestSuite()
    {
        std::string error;
        library = corvalin::host::AaxModuleLibrary::load (CORVALIN_AAX_MODULE, error);
        ASSERT_NE (library, nullptr) << error;
        module = library->entryPoints();
    }

    static void TearDownTestSuite()
    {
        library.reset();
        module = {};
    }

    // Gives each test one successful startup. The flag is set only after it, because googletest
    // runs TearDown even when SetUp fails, and a module that never started must not be asked to
    // shut down.
    void SetUp() override
    {
        ASSERT_NE (library, nullptr);
        ASSERT_EQ (module.startup(), success);
        started = true;
    }

    // Expects success, so a test must have released its instances by the end of its body; a live
    // one makes shutdown return errorInUse. Instances held in a local InstancePtr are gone by
    // then, since the body's locals are destroyed before TearDown runs.
    void TearDown() override
    {
        if (started)
            EXPECT_EQ (module.shutdown(), success);
    }

    // Registers the plug-in into a fresh collection and hands back what was recorded. A null host
    // stands for one that says nothing about its stem formats. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    static RecordedCollection registerWith (const HostDescription* host)
    {
        RecordedCollection collection (host);
        EXPECT_EQ (module.registerPlugin (&collection), success);
        return collection;
    }

    // Goes through the class factory as a host would and passes ownership to the returned pointer.
    // On failure the result is empty, so callers assert that it is not null before they use it.
    static InstancePtr createInstance (TypeId plugInId)
    {
        ClassFactory* factory = nullptr;
        EXPECT_EQ (module.getClassFactory ("com.Quillmark.CorvalinPro", &factory), success);

        Instance* instance = nullptr;

        if (factory != nullptr)
            EXPECT_EQ (factory->createInstance (plugInId, &instance), success);

        return InstancePtr (instance);
    }

    bool started = false;
};

//==============================================================================
#if defined(_WIN32)
// The names in the export directory of the module as the loader mapped it.
std::set<std::string> exportedSymbols (const char* path)
{
    // This path asks the loader to map the module instead of parsing the file, so the addresses
    // below are relative to the mapped image. A module that cannot be opened gives an empty set,
    // which then fails the comparison with the seven names.
    std::set<std::string> names;
    std::string error;
    auto* library = corvalin::host::openLibrary (path, error);

    if (library == nullptr)
        return names;

    // On Windows a module handle is the address at which the image is mapped, so each relative
    // address in the headers becomes a pointer by adding it to this base.
    const auto* base = static_cast<const std::uint8_t*> (library);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*> (base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];

    // An image without exports has an empty directory entry. Following its zero address would read
    // the image's own header as an export table.
    if (directory.Size != 0)
    {
        const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*> (base + directory.VirtualAddress);
        const auto* nameOffsets = reinterpret_cast<const DWORD*> (base + exports->AddressOfNames);

        // Walks the name table only, so a function exported by ordinal alone would not appear.
        // Each name is copied into a string, which must happen before the library is closed and
        // its memory unmapped.
        for (DWORD i = 0; i < exports->NumberOfNames; ++i)
            names.insert (reinterpret_cast<const char*> (base + nameOffsets[i]));
    }

    corvalin::host::closeLibrary (library);
    return names;
}
#else
// Reads the module as a file and parses it as 64-bit ELF, without loading it. All positions are
// therefore file offsets into the byte buffer, not addresses.
std::set<std::string> exportedSymbols (const char* path)
{
    std::ifstream file (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::set<std::string> names;

    // A file that could not be opened leaves the buffer empty and ends here too. The empty set
    // makes the export test fail instead of reading past the buffer.
    if (bytes.size() < sizeof (Elf64_Ehdr))
        return names;

    Elf64_Ehdr header;
    std::memcpy (&header, bytes.data(), sizeof (header));

    // Fetches one entry of the section header table. Copying the struct out avoids reading it
    // through a misaligned pointer, since the byte buffer promises no alignment for it.
    const auto sectionAt = [&] (size_t index)
    {
        Elf64_Shdr section;
        std::memcpy (&section, bytes.data() + header.e_shoff + index * sizeof (Elf64_Shdr), sizeof (section));
        return section;
    };

    for (size_t i = 0; i < header.e_shnum; ++i)
    {
        const auto section = sectionAt (i);

        // Only the dynamic symbol table matters to a loader. The full symbol table, where a module
        // still has one, also lists internal names that no host can look up.
        if (section.sh_type != SHT_DYNSYM)
            continue;

        // For a symbol table the link field is the index of the string table that holds its names;
        // st_name below is an offset into that table.
        const auto strings = sectionAt (section.sh_link);

        for (size_t k = 0; k < section.sh_size / sizeof (Elf64_Sym); ++k)
        {
            Elf64_Sym symbol;
            std::memcpy (&symbol, bytes.data() + section.sh_offset + k * sizeof (Elf64_Sym), sizeof (symbol));
            const auto binding = ELF64_ST_BIND (symbol.st_info);

            // Undefined entries are imports from other libraries and local ones are not visible
            // outside, so neither counts as an export. Weak definitions can be bound from outside
            // and therefore do count.
            if (symbol.st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                names.insert (bytes.data() + strings.sh_offset + symbol.st_name);
        }
    }

    return names;
}
#endif

TEST (AaxModuleFile, ExportsExactlyTheSevenEntryPoints)
{
    // The sets are compared for equality, so a symbol that leaks out of the module fails the test
    // as surely as a missing entry point.
    const std::set<std::string> expected { "ACFRegisterPlugin", "ACFRegisterComponent", "ACFGetClassFactory",
                                           "ACFCanUnloadNow",   "ACFStartup",           "ACFShutdown",
                                           "ACFGetSDKVersion" };
    EXPECT_EQ (exportedSymbols (CORVALIN_AAX_MODULE), expected);
}

//==============================================================================
TEST_F (AaxModule, HostSequenceFromStartupToShutdown)
{
    // SetUp started the module once; a host's own startup nests inside it.
    ASSERT_EQ (module.startup(), success);

    std::uint64_t version = 0;
    EXPECT_EQ (module.getSdkVersion (&version), success);
    EXPECT_EQ (version, interfaceVersion);

    auto collection = registerWith (nullptr);
    ASSERT_EQ (collection.effects.size(), 1u);

    ClassInfo info;
    // Index 0 must describe the same effect that registration recorded, and index 1 is already
    // past the end because there is exactly one effect.
    ASSERT_EQ (module.registerComponent (0, &info), success);
    EXPECT_STREQ (info.effectIdentifier, collection.effects[0].first.c_str());
    EXPECT_EQ (module.registerComponent (1, &info), errorIndexOutOfRange);

    ClassFactory* factory = nullptr;
    EXPECT_EQ (module.getClassFactory ("com.Quillmark.Other", &factory), errorUnknownId);
    ASSERT_EQ (module.getClassFactory (info.effectIdentifier, &factory), success);
    ASSERT_NE (factory, nullptr);

    // The code matches neither the mono nor the stereo id, so a factory obtained for the right
    // effect must still refuse it.
    Instance* unknown = nullptr;
    EXPECT_EQ (factory->createInstance (fourCharCode ("jcab"), &unknown), errorUnknownId);

    Instance* instance = nullptr;
    ASSERT_EQ (factory->createInstance (stereoId, &instance), success);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (module.canUnloadNow(), errorInUse);

    // The buffers hold exactly maximumBlockSize samples. The later call that announces one sample
    // more must therefore be refused before any audio is touched, and so must a single channel on
    // a stereo instance.
    std::vector<float> left (maximumBlockSize, 0.25f), right (maximumBlockSize, -0.25f);
    float* channels[] = { left.data(), right.data() };
    // Processing before initialise is an error of order, not of format, hence the different code
    // from the two refusals further down.
    EXPECT_EQ (instance->process (channels, 2, maximumBlockSize), errorWrongState);

    ASSERT_EQ (instance->initialise (sampleRate), success);
    EXPECT_EQ (instance->process (channels, 2, maximumBlockSize), success);
    EXPECT_EQ (instance->process (channels, 1, maximumBlockSize), errorUnsupported);
    EXPECT_EQ (instance->process (channels, 2, maximumBlockSize + 1), errorUnsupported);

    std::int32_t numChunks = 0;
    TypeId chunkId = 0;
    ASSERT_EQ (instance->getNumberOfChunks (&numChunks), success);
    EXPECT_EQ (numChunks, 1);
    ASSERT_EQ (instance->getChunkIdFromIndex (0, &chunkId), success);
    EXPECT_EQ (chunkId, stateChunk);

    // A chunk is fetched in two steps: asking for the size comes first and allows one copy. The
    // second getChunk without a new size request must fail, so a host cannot pair a buffer with an
    // outdated size.
    std::uint32_t size = 0;
    ASSERT_EQ (instance->getChunkSize (chunkId, &size), success);
    std::vector<char> chunk (size);
    ASSERT_EQ (instance->getChunk (chunkId, chunk.data(), size), success);
    EXPECT_EQ (instance->getChunk (chunkId, chunk.data(), size), errorWrongState) << "one copy per size";

    // The state goes in before initialise, the order in which a host may open a saved session.
    // Both instances are raw pointers here, so the test has to release them by hand.
    Instance* restored = nullptr;
    ASSERT_EQ (factory->createInstance (stereoId, &restored), success);
    EXPECT_EQ (restored->setChunk (chunkId, chunk.data(), size), success);
    EXPECT_EQ (restored->initialise (sampleRate), success);
    EXPECT_EQ (restored->uninitialise(), success);

    // Uninitialising does not end an instance's hold on the module; only release does. With two
    // instances alive, the first release still leaves the module in use, and only the second lets
    // it be unloaded.
    EXPECT_EQ (instance->uninitialise(), success);
    instance->release();
    EXPECT_EQ (module.canUnloadNow(), errorInUse);
    restored->release();
    EXPECT_EQ (module.canUnloadNow(), success);

    // Balances the nested startup at the top of this test. The startup made by SetUp is still open
    // and is closed by TearDown, which expects success as well.
    EXPECT_EQ (module.shutdown(), success);
}

TEST_F (AaxModule, ShutdownWaitsForTheLastInstance)
{
    auto instance = createInstance (monoId);
    ASSERT_NE (instance, nullptr);
    // A refused shutdown must leave the module started. TearDown calls shutdown again once the
    // instance is gone, and that call has to succeed.
    EXPECT_EQ (module.shutdown(), errorInUse);
    instance.reset();
}

// Uses no fixture, because its SetUp would start the module. The module is loaded here for this
// test alone, and every call that needs a startup, shutdown included, must report the wrong state.
TEST (AaxModuleBeforeStartup, RefusesToRegisterOrCreate)
{
    std::string error;
    const auto loaded = corvalin::host::AaxModuleLibrary::load (CORVALIN_AAX_MODULE, error);
    ASSERT_NE (loaded, nullptr) << error;
    const auto& entries = loaded->entryPoints();

    RecordedCollection collection (nullptr);
    ClassFactory* factory = nullptr;
    EXPECT_EQ (entries.registerPlugin (&collection), errorWrongState);
    EXPECT_EQ (entries.getClassFactory ("com.Quillmark.CorvalinPro", &factory), errorWrongState);
    EXPECT_EQ (entries.shutdown(), errorWrongState);
    // The refusal must come before anything is recorded; an error code together with a half-filled
    // collection would not do.
    EXPECT_TRUE (collection.effects.empty());
}

//==============================================================================
TEST_F (AaxModule, CollectionNamesTheEffectItsMakerAndPackage)
{
    const auto collection = registerWith (nullptr);

    ASSERT_EQ (collection.effects.size(), 1u);
    EXPECT_EQ (collection.effects[0].first, "com.Quillmark.CorvalinPro");
    EXPECT_EQ (collection.manufacturer, "Quillmark");
    EXPECT_EQ (collection.packageNames, (std::vector<std::string> { "CorvalinPro", "CorvalinPro" }));
    EXPECT_EQ (collection.packageVersion, 0x20000u);

    const auto& effect = *collection.effects[0].second;
    EXPECT_EQ (effect.names, std::vector<std::string> { "CorvalinPro" });
    EXPECT_EQ (effect.categories, std::vector<std::uint32_t> { 0x42u });
}

// The mono and stereo components differ only in their format and their two ids. One format
// argument fills both the input and the output property, which is how the expectation rules out a
// mono-to-stereo component.
PropertyList expectedProperties (StemFormat format, TypeId nativeId, TypeId audioSuiteId)
{
    return {
        { Property::manufacturerId, (std::int32_t) fourCharCode ("Manu") },
        { Property::productId, (std::int32_t) fourCharCode ("Sjrz") },
        { Property::canBypass, 1 },
        { Property::inputStemFormat, (std::int32_t) format },
        { Property::outputStemFormat, (std::int32_t) format },
        { Property::nativePlugInId, (std::int32_t) nativeId },
        { Property::audioSuitePlugInId, (std::int32_t) audioSuiteId },
        { Property::multiMonoSupport, 1 },
        { Property::observesTransportState, 1 },
    };
}

// When describesSupport is false the host pointer passed at registration is null, and the set of
// formats plays no part.
struct HostCase
{
    const char* name;
    std::set<StemFormat> supported;
    bool describesSupport;
};

std::set<StemFormat> allStemFormats()
{
    std::set<StemFormat> formats;

    // The formats are numbered from 1, and numStemFormats is itself the last valid value, so the
    // loop includes it.
    for (int i = 1; i <= numStemFormats; ++i)
        formats.insert ((StemFormat) i);

    return formats;
}

TEST_F (AaxModule, HostsAreOfferedMonoToMonoAndStereoToStereoOnly)
{
    const HostCase hosts[] = {
        { "mono and stereo only", { StemFormat::mono, StemFormat::stereo }, true },
        { "all eighteen formats", allStemFormats(), true },
        { "silent about formats", {}, false },
    };

    // The expected result is the same for all three hosts: more formats on the host's side must
    // add no components, and silence must remove none.
    for (const auto& host : hosts)
    {
        SCOPED_TRACE (host.name);
        HostStemSupport support (host.supported);
        const auto collection = registerWith (host.describesSupport ? &support : nullptr);
        ASSERT_EQ (collection.effects.size(), 1u);

        const auto& components = collection.effects[0].second->components;
        ASSERT_EQ (components.size(), 2u);
        EXPECT_EQ (components[0]->properties, expectedProperties (StemFormat::mono, monoId, fourCharCode ("jyaa")));
        EXPECT_EQ (components[1]->properties, expectedProperties (StemFormat::stereo, stereoId, fourCharCode ("jybb")));

        for (const auto* component : components)
            EXPECT_EQ (component->valueOf (Property::inputStemFormat),
                       component->valueOf (Property::outputStemFormat));
    }
}

TEST_F (AaxModule, InstanceOffersMasterBypassBesideTheSeventeenParameters)
{
    const auto instance = createInstance (stereoId);
    ASSERT_NE (instance, nullptr);

    std::vector<std::string> ids;

    for (std::int32_t i = 0; i < instance->getNumberOfParameters(); ++i)
        ids.emplace_back (instance->getParameterId (i));

    // The host's bypass comes last, after the processor's own parameters in their order. With
    // seventeen of those the valid indices are 0 to 17, and index 18, one past the end, must give
    // null.
    auto expected = processorParameterIds;
    expected.emplace_back (masterBypassId);
    EXPECT_EQ (ids, expected);
    EXPECT_EQ (instance->getParameterId ((std::int32_t) expected.size()), nullptr);

    char name[32] = {};
    ASSERT_EQ (instance->getParameterName (masterBypassId, name, (std::int32_t) sizeof (name)), success);
    EXPECT_STREQ (name, "Master Bypass");
    ASSERT_EQ (instance->getParameterName (ParameterIds::lpfKnob, name, (std::int32_t) sizeof (name)), success);
    EXPECT_STREQ (name, "Low Pass Knob");

    // Starts outside the normalised range, so a call that reports success without writing a value
    // cannot pass as the expected 0.
    double value = -1.0;
    ASSERT_EQ (instance->getParameterNormalizedValue (masterBypassId, &value), success);
    EXPECT_EQ (value, 0.0);
    EXPECT_EQ (instance->setParameterNormalizedValue ("noSuchKnob", 0.5), errorUnknownId);
    EXPECT_EQ (instance->getParameterNormalizedValue ("noSuchKnob", &value), errorUnknownId);

    ASSERT_EQ (instance->setParameterNormalizedValue (ParameterIds::compKnob, 0.25), success);
    ASSERT_EQ (instance->getParameterNormalizedValue (ParameterIds::compKnob, &value), success);
    EXPECT_NEAR (value, 0.25, 1.0e-6);
}

//==============================================================================
// Processing: the same input and parameters through the AAX instance and the VST3 module.

std::uint32_t vst3ParameterId (const std::string& id)
{
    // The framework's hash of the id string, with the top bit cleared for VST3.
    std::uint32_t hash = 0;

    // Unsigned arithmetic wraps at 32 bits, which the hash relies on. For the string "os" the
    // steps are 111, then 111 * 31 + 115 = 3556. The cast to unsigned char keeps the result
    // independent of whether char is signed.
    for (const auto c : id)
        hash = hash * 31u + (std::uint32_t) (unsigned char) c;

    return hash & 0x7fffffffu;
}

// Normalised values, so both formats turn them into the same plain values.
const std::vector<std::pair<std::string, double>> colouredSettings {
    { ParameterIds::inputGainKnob, 0.625 },  // +6 dB
    { ParameterIds::outputGainKnob, 0.45 },  // -2.4 dB
    { ParameterIds::gainlockPower, 0.0 },
    { ParameterIds::biasKnob, 0.6 },
    { ParameterIds::compKnob, 0.4 },
    { ParameterIds::crosstalkKnob, 0.5 },
    { ParameterIds::lpfKnob, 0.8 },
    { ParameterIds::hpfKnob, 0.15 },
    { ParameterIds::typeAbutton, 0.0 },
    { ParameterIds::typeCbutton, 1.0 },
    { ParameterIds::speedPower, 0.0 },
    { ParameterIds::os, 2.0 / 3.0 }, // 4x: the first block re-prepares the processor in both formats
};

// Mixes full, odd and single-sample blocks, so that state carried across block edges is exercised.
// No entry may exceed the 1024 samples both formats are prepared for, because the AAX instance
// refuses longer blocks.
const int blockSizes[] = { 1024, 512, 1, 1000, 64, 1024, 333, 1024, 256, 700 };

// The fixed seed makes the signal the same on every call with the same arguments. Channels get
// different tones, 220 and 330 Hz, and different noise, so swapped or merged channels would show.
// The sum stays below about 0.8.
std::vector<std::vector<float>> testSignal (int numChannels, int numSamples)
{
    std::mt19937 random (20240611);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    std::vector<std::vector<float>> channels ((size_t) numChannels, std::vector<float> ((size_t) numSamples));

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            channels[(size_t) ch][(size_t) i] =
                0.5f * std::sin (2.0f * 3.14159265f * (220.0f + 110.0f * (float) ch) * (float) i / 48000.0f)
                + noise (random);

    return channels;
}

// The sizes add up to 5938, so four rounds give 23752 samples, roughly half a second at 48 kHz.
// Since this is a whole number of rounds, the last block is not cut short.
int totalLength()
{
    int total = 0;

    for (const auto size : blockSizes)
        total += size;

    return 4 * total;
}

/** Runs the signal through the instance in the block sizes above, in place. */
std::vector<std::vector<float>> processThroughAax (Instance& instance, std::vector<std::vector<float>> audio)
{
    // The audio is taken by value and overwritten block by block, so the caller's input survives
    // for the comparison. There must be at least one channel, and at most two because of the
    // pointer array below.
    const auto numChannels = (int) audio.size();
    const auto length = (int) audio[0].size();

    for (int start = 0, block = 0; start < length; ++block)
    {
        const auto size = std::min (blockSizes[block % std::size (blockSizes)], length - start);
        std::array<float*, 2> channels {};

        for (int ch = 0; ch < numChannels; ++ch)
            channels[(size_t) ch] = audio[(size_t) ch].data() + start;

        EXPECT_EQ (instance.process (channels.data(), numChannels, size), success);
        start += size;
    }

    return audio;
}

// Cuts the signal at the same points as the AAX run, so that any work done per block falls on the
// same samples in both. Input and output are separate buffers here; the output begins as a copy
// only to get its size.
std::vector<std::vector<float>> processThroughVst3 (corvalin::host::Plugin& plugin,
                                                    const std::vector<std::vector<float>>& audio)
{
    const auto numChannels = (int) audio.size();
    const auto length = (int) audio[0].size();
    auto output = audio;

    for (int start = 0, block = 0; start < length; ++block)
    {
        const auto size = std::min (blockSizes[block % std::size (blockSizes)], length - start);
        std::array<const float*, 2> in {};
        std::array<float*, 2> out {};

        for (int ch = 0; ch < numChannels; ++ch)
        {
            in[(size_t) ch] = audio[(size_t) ch].data() + start;
            out[(size_t) ch] = output[(size_t) ch].data() + start;
        }

        EXPECT_TRUE (plugin.process (in.data(), out.data(), numChannels, size));
        start += size;
    }

    return output;
}

void expectSameAudio (const std::vector<std::vector<float>>& actual, const std::vector<std::vector<float>>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t ch = 0; ch < actual.size(); ++ch)
    {
        // Only the expected channel's start is given, so it must be at least as long as the actual
        // one. Samples are compared with ==, which makes a NaN on either side count as a
        // difference.
        const auto mismatch = std::mismatch (actual[ch].begin(), actual[ch].end(), expected[ch].begin());

        if (mismatch.first != actual[ch].end())
            ADD_FAILURE() << "channel " << ch << " differs first at sample "
                          << std::distance (actual[ch].begin(), mismatch.first) << ": " << *mismatch.first
                          << " instead of " << *mismatch.second;
    }
}

// The id and the channel count belong together, since an instance refuses a channel count other
// than that of its own layout.
struct FormatCase
{
    const char* name;
    TypeId plugInId;
    int numChannels;
};

const FormatCase formats[] = { { "mono", monoId, 1 }, { "stereo", stereoId, 2 } };

TEST_F (AaxModule, ProcessingMatchesTheVst3ModuleBitForBit)
{
    // Both are prepared at 48 kHz for blocks of up to 1024 samples and then get the settings,
    // so each re-prepares for the new oversampling on the same first block. Preparation runs
    // the queued impulse-response loads, so no background timing reaches the output: the whole
    // output, from the first sample, must be identical.
    std::string error;
    // Declared outside the loop so that the module outlives each plug-in created from it.
    const auto vst3 = corvalin::host::Module::load (CORVALIN_VST3_BUNDLE, error);
    ASSERT_NE (vst3, nullptr) << error;

    for (const auto& format : formats)
    {
        SCOPED_TRACE (format.name);
        const auto input = testSignal (format.numChannels, totalLength());

        corvalin::host::Plugin reference (*vst3);
        ASSERT_TRUE (reference.isValid());
        // VST3 expects this order: buses and processing set-up are fixed while the plug-in is
        // inactive, and only then is it activated and set processing.
        ASSERT_TRUE (reference.setBusArrangement (format.numChannels, format.numChannels));
        ASSERT_TRUE (reference.setupProcessing (sampleRate, maximumBlockSize));
        ASSERT_TRUE (reference.setActive (true));
        ASSERT_TRUE (reference.setProcessing (true));

        const auto instance = createInstance (format.plugInId);
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (instance->initialise (sampleRate), success);

        for (const auto& [id, value] : colouredSettings)
        {
            reference.setParameter (vst3ParameterId (id), value);
            ASSERT_EQ (instance->setParameterNormalizedValue (id.c_str(), value), success) << id;
        }

        const auto expected = processThroughVst3 (reference, input);
        const auto actual = processThroughAax (*instance, input);
        // Guards the comparison that follows: two formats that both ignored the settings and
        // passed the input through would otherwise agree perfectly.
        EXPECT_NE (expected, input) << "the settings colour the sound";
        expectSameAudio (actual, expected);

        // Read after the audio has run, because the change of oversampling takes effect on the
        // first block and latency depends on it. The starting value of -1 cannot be mistaken for a
        // real latency.
        std::int32_t latency = -1;
        ASSERT_EQ (instance->getSignalLatency (&latency), success);
        EXPECT_EQ (latency, reference.latencySamples());
    }
}

TEST_F (AaxModule, BypassLeavesTheAudioUntouched)
{
    for (const auto& format : formats)
    {
        SCOPED_TRACE (format.name);
        const auto instance = createInstance (format.plugInId);
        ASSERT_NE (instance, nullptr);
        ASSERT_EQ (instance->initialise (sampleRate), success);

        // The settings are applied first so that bypass has something to suppress; with a neutral
        // sound the test would prove little.
        for (const auto& [id, value] : colouredSettings)
            ASSERT_EQ (instance->setParameterNormalizedValue (id.c_str(), value), success) << id;

        const auto input = testSignal (format.numChannels, totalLength());

        ASSERT_EQ (instance->setParameterNormalizedValue (masterBypassId, 1.0), success);
        // Compares at the same sample positions, so the bypassed output must not be delayed by the
        // plug-in's latency either.
        expectSameAudio (processThroughAax (*instance, input), input);

        ASSERT_EQ (instance->setParameterNormalizedValue (masterBypassId, 0.0), success);
        EXPECT_NE (processThroughAax (*instance, input), input) << "the settings colour the sound when not bypassed";
    }
}

//==============================================================================
// State: a blob written by hand in the framework's binary value-tree format, so the chunk is
// checked against bytes the plug-in did not write.

class ValueTreeWriter
{
public:
    // Opens a node and announces its property count. The caller must then write exactly that many
    // properties, then call children, then write that many nodes, since the bytes carry no other
    // marks to find the structure by.
    void tree (const char* type, int numProperties) { string (type), compressedInt (numProperties); }
    void children (int count) { compressedInt (count); }

    void property (const char* name, double value)
    {
        string (name);
        // The length counts the type marker and the eight value bytes that follow it. Shifting
        // writes the lowest byte first whatever the byte order of the machine running the test.
        compressedInt (9);
        bytes.push_back (4);
        std::uint64_t bits;
        std::memcpy (&bits, &value, sizeof (bits));

        for (int i = 0; i < 8; ++i)
            bytes.push_back ((char) (bits >> (8 * i)));
    }

    void property (const char* name, bool value)
    {
        string (name);
        // A boolean has no data of its own: the marker byte is the value, so the length is 1.
        compressedInt (1);
        bytes.push_back (value ? 2 : 3);
    }

    // Needed as a separate overload, because a text pointer would otherwise convert silently to
    // bool. The length counts the marker and the closing zero, so the ten characters of "Chunk
    // Test" are written with length 12.
    void property (const char* name, const char* text)
    {
        string (name);
        compressedInt ((int) std::strlen (text) + 2);
        bytes.push_back (5);
        string (text);
    }

    std::vector<char> bytes;

private:
    void string (const char* text) { bytes.insert (bytes.end(), text, text + std::strlen (text) + 1); }

    // Writes the number of bytes used and then those bytes, lowest first. For example 17 becomes
    // 1, 17 and 300 becomes 2, 0x2c, 0x01, while 0 is a single zero byte. Only counts and lengths
    // pass through here, so negative values are not handled.
    void compressedInt (int value)
    {
        std::vector<char> digits;

        for (auto remaining = (unsigned) value; remaining > 0; remaining >>= 8)
            digits.push_back ((char) (remaining & 0xff));

        bytes.push_back ((char) digits.size());
        bytes.insert (bytes.end(), digits.begin(), digits.end());
    }
};

// The plain value is what the blob stores, and the normalised one is what the instance must report
// after the restore. A bias of 0.125 in a range of 0 to 0.5, for instance, must read back as 0.25.
struct SavedParameter
{
    const char* id;
    double plainValue;
    double normalisedValue;
};

// Every value lies on its parameter's grid in single precision, so the restore, which writes the
// parameters' own values back into the tree, leaves the bytes as they are.
const SavedParameter savedParameters[] = {
    { ParameterIds::biasKnob, 0.125, 0.25 },        { ParameterIds::compKnob, 5.0, 0.5 },
    { ParameterIds::crosstalkKnob, 0.5, 0.5 },      { ParameterIds::gainlockPower, 0.0, 0.0 },
    { ParameterIds::hpfKnob, 20.0, 0.0 },           { ParameterIds::inputGainKnob, 12.0, 0.75 },
    { ParameterIds::lpfKnob, 20000.0, 1.0 },        { ParameterIds::os, 1.0, 1.0 / 3.0 },
    { ParameterIds::outputGainKnob, -6.0, 0.375 },  { ParameterIds::powerPower, 1.0, 1.0 },
    { ParameterIds::speedPower, 0.0, 0.0 },         { ParameterIds::typeAbutton, 0.0, 0.0 },
    { ParameterIds::typeBbutton, 0.0, 0.0 },        { ParameterIds::typeCbutton, 0.0, 0.0 },
    { ParameterIds::typeDbutton, 1.0, 1.0 },        { ParameterIds::typeEbutton, 0.0, 0.0 },
    { ParameterIds::typeFbutton, 0.0, 0.0 },
};

std::vector<char> handWrittenState()
{
    ValueTreeWriter writer;
    writer.tree ("TapeMachine", 2);
    writer.property ("Current_Selected_Preset", "Chunk Test");
    writer.property ("Preset_Has_Been_Modified", true);
    // Taken from the table so that the announced count always matches the nodes the loop writes.
    writer.children ((int) std::size (savedParameters));

    for (const auto& saved : savedParameters)
    {
        writer.tree ("PARAM", 2);
        writer.property ("id", saved.id);
        writer.property ("value", saved.plainValue);
        writer.children (0);
    }

    return writer.bytes;
}

// Requests the size anew on each call, because each size request allows only one copy of the
// chunk.
std::vector<char> chunkOf (Instance& instance)
{
    std::uint32_t size = 0;
    EXPECT_EQ (instance.getChunkSize (stateChunk, &size), success);
    std::vector<char> chunk (size);
    EXPECT_EQ (instance.getChunk (stateChunk, chunk.data(), size), success);
    return chunk;
}

// Collects every value the instance lists, master bypass included, keyed by id so that two
// instances can be compared as a whole.
std::map<std::string, double> parameterValues (const Instance& instance)
{
    std::map<std::string, double> values;

    for (std::int32_t i = 0; i < instance.getNumberOfParameters(); ++i)
    {
        const auto* id = instance.getParameterId (i);
        EXPECT_EQ (instance.getParameterNormalizedValue (id, &values[id]), success);
    }

    return values;
}

TEST_F (AaxModule, StateChunkRestoresIntoANewInstance)
{
    const auto state = handWrittenState();

    const auto first = createInstance (stereoId);
    ASSERT_NE (first, nullptr);
    ASSERT_EQ (first->setChunk (stateChunk, state.data(), (std::uint32_t) state.size()), success);
    EXPECT_EQ (first->setChunk (fourCharCode ("elck"), state.data(), (std::uint32_t) state.size()), errorUnknownId);

    for (const auto& saved : savedParameters)
    {
        double value = -1.0;
        ASSERT_EQ (first->getParameterNormalizedValue (saved.id, &value), success);
        EXPECT_NEAR (value, saved.normalisedValue, 1.0e-6) << saved.id;
    }

    // The chunk is the bare state blob: the same bytes, with no framing of the client's own.
    const auto saved = chunkOf (*first);
    EXPECT_EQ (saved, state);

    // The second instance is mono although the state came from a stereo one: the saved state is
    // not tied to a channel layout, and it must save back to the same bytes.
    const auto second = createInstance (monoId);
    ASSERT_NE (second, nullptr);
    ASSERT_EQ (second->setChunk (stateChunk, saved.data(), (std::uint32_t) saved.size()), success);
    EXPECT_EQ (parameterValues (*second), parameterValues (*first));
    EXPECT_EQ (chunkOf (*second), saved);
}
} // namespace
