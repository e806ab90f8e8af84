// Loads the built CorvalinPro.vst3 through the VST3 interfaces, as a host does.

#include "tests/host/CompatibilityJsonCheck.h"
#include "host/Vst3Host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

using namespace corvalin::host;

namespace
{
// The fixture loads the bundle once for the whole suite and keeps it in a static pointer, because
// loading is the slow part. The tests create their own Plugin objects from that one module as
// locals, so these are gone before the module is deleted after the last test.
class Vst3Bundle : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        // The static raw pointer takes over ownership here, and TearDownTestSuite deletes it. If
        // loading fails, it stays null and the error text goes into the assertion.
        module = Module::load (CORVALIN_VST3_BUNDLE, error).release();
        ASSERT_NE (module, nullptr) << error;
    }

    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    static inline Module* module = nullptr;
};

ClassId idOf (std::initializer_list<std::uint8_t> bytes)
{
    // The array starts zeroed, so a shorter list would leave zeros at the end. The list must not
    // hold more bytes than ClassId, since the copy is bounded by the list alone.
    ClassId id {};
    std::copy (bytes.begin(), bytes.end(), id.begin());
    return id;
}

// The framework's parameter-id hash: h = 31 h + character, top bit cleared.
std::uint32_t vst3ParameterIdOf (const std::string& id)
{
    // Worked through for "os": 'o' is 111 and 's' is 115, so 111 * 31 + 115 = 3556, the literal
    // the parameter test expects. Longer ids such as "biasKnob" overflow, and the unsigned type
    // makes that a defined wrap modulo 2^32.
    std::uint32_t hash = 0;

    // The cast to unsigned char keeps a character above 127 from being sign-extended before it is
    // added, which would give another hash where char is signed.
    for (const auto c : id)
        hash = hash * 31u + (std::uint32_t) (unsigned char) c;

    return hash & 0x7fffffffu;
}
} // namespace

TEST_F (Vst3Bundle, FactoryNamesTheVendor)
{
    const auto info = module->factoryInfo();
    EXPECT_EQ (info.vendor, "Quillmark");
    EXPECT_EQ (info.url, "https://quillmark.example");
    EXPECT_EQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
}

TEST_F (Vst3Bundle, ThreeClassesWithTheCompatibilityClassFirst)
{
    // On Windows the SDK lays identifiers out in COM order: the first word little-endian, the
    // second as its two halves little-endian each; elsewhere all four words big-endian.
    const struct { const char* category; const char* subCategories; ClassId cid; } expected[] = {
#if defined(_WIN32)
        { "Plugin Compatibility Class", "",
          idOf ({ 0x01, 0xEF, 0xCD, 0xAB, 0xDE, 0xC0, 0x0D, 0xF0, 0x4D, 0x61, 0x6E, 0x75, 0x53, 0x6A, 0x72, 0x7A }) },
        { "Audio Module Class", "Fx",
          idOf ({ 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA, 0x4D, 0x61, 0x6E, 0x75, 0x53, 0x6A, 0x72, 0x7A }) },
        { "Component Controller Class", "Fx",
          idOf ({ 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB, 0x4D, 0x61, 0x6E, 0x75, 0x53, 0x6A, 0x72, 0x7A }) },
#else
        { "Plugin Compatibility Class", "",
          idOf ({ 0xAB, 0xCD, 0xEF, 0x01, 0xC0, 0xDE, 0xF0, 0x0D, 0x4D, 0x61, 0x6E, 0x75, 0x53, 0x6A, 0x72, 0x7A }) },
        { "Audio Module Class", "Fx",
          idOf ({ 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 0x4D, 0x61, 0x6E, 0x75, 0x53, 0x6A, 0x72, 0x7A }) },
        { "Component Controller Class", "Fx",
          idOf ({ 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 0x4D, 0x61, 0x6E, 0x75, 0x53, 0x6A, 0x72, 0x7A }) },
#endif
    };

    const auto classes = module->classes();
    // This has to be fatal: the loop below indexes the expected table by the module's class count.
    // The comparison goes by position, so a change of order in the factory fails too.
    ASSERT_EQ (classes.size(), std::size (expected));

    for (size_t i = 0; i < classes.size(); ++i)
    {
        SCOPED_TRACE (expected[i].category);
        EXPECT_EQ (classes[i].category, expected[i].category);
        EXPECT_EQ (classes[i].name, "CorvalinPro");
        EXPECT_EQ (classes[i].subCategories, expected[i].subCategories);
        EXPECT_EQ (classes[i].vendor, "Quillmark");
        EXPECT_EQ (classes[i].version, "2");
        EXPECT_EQ (classes[i].sdkVersion, "VST 3.7.8");
        EXPECT_EQ (classes[i].cardinality, 0x7fffffff);
        EXPECT_EQ (classes[i].classFlags, 0u);
        // Both identifiers are compared as text, so that a mismatch prints readably.
        EXPECT_EQ (hexOf (classes[i].cid), hexOf (expected[i].cid));
    }
}

// This tests the checker itself and needs no bundle, hence the plain TEST. The bundle's own answer
// is judged with the same function below, so a checker that let everything pass would make that
// test worthless. The cases separate text that does not parse, such as "[],", from valid JSON of
// the wrong shape, such as "{}".
TEST (CompatibilityJsonCheck, FollowsTheRulesOfTheSdkParser)
{
    const struct { const char* document; const char* error; } cases[] = {
        { "[]", "" },
        { " [ ] ", "" },
        { R"([{"New":"ABCDEF019182FAEB4D616E75536A727A","Old":["00000000000000000000000000000001"]}])", "" },
        { R"([{"New":"ABCDEF019182FAEB4D616E75536A727A","Old":[]}])", "Expect Old CID here" },
        { R"([{"Old":["00000000000000000000000000000001"]}])", "Expect New CID here" },
        { R"([{"New":1,"Old":["1"]}])", "Expect a String here" },
        { R"([{"New":"A","Old":"B"}])", "Expect Array here" },
        { R"([["New"]])", "Expect Object here" },
        { "{}", "Expect Array here" },
        { "[", "not JSON" },
        { "[],", "not JSON" },
        { "", "not JSON" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (json::compatibilityError (c.document), c.error) << c.document;
}

// The class replaces no earlier one; an entry without an old class is refused by the SDK's
// parser, so the answer is an empty list.
TEST_F (Vst3Bundle, CompatibilityClassAnswersAnEmptyListThatTheSdkParserAccepts)
{
    const auto document = module->compatibilityJson();
    EXPECT_EQ (document, "[]");
    EXPECT_EQ (json::compatibilityError (document), "");
}

TEST_F (Vst3Bundle, EighteenParametersWithTheirIdsTitlesAndUnits)
{
    Plugin plugin (*module);
    ASSERT_TRUE (plugin.isValid());

    // The rows stand in the order in which the plug-in reports its parameters, and the loop
    // matches them by index. A new parameter therefore needs its row at the same place, and it
    // shifts the literal index 16 used for "os" further down.
    const struct { const char* id; const char* title; const char* units; } expected[] = {
        { "biasKnob", "Bias Knob", "biasKnob" },
        { "compKnob", "Comp Knob", "compKnob" },
        { "crosstalkKnob", "Crosstalk Knob", "crosstalkKnob" },
        { "lpfKnob", "Low Pass Knob", "lpfKnob" },
        { "hpfKnob", "High Pass Knob", "hpfKnob" },
        { "inputGainKnob", "Input Gain Knob", "inputGainKnob" },
        { "outputGainKnob", "Output Gain Knob", "outputGainKnob" },
        { "speedPower", "Speed", "speedPower" },
        { "gainlockPower", "GainLock", "gainlockPower" },
        { "powerPower", "Main Power", "powerPower" },
        { "typeAbutton", "Type A", "typeAbutton" },
        { "typeBbutton", "Type B", "typeBbutton" },
        { "typeCbutton", "Type C", "typeCbutton" },
        { "typeDbutton", "Type D", "typeDbutton" },
        { "typeEbutton", "Type E", "typeEbutton" },
        { "typeFbutton", "Type F", "typeFbutton" },
        { "os", "OverSampling", "Oversampling Factor" },
    };

    const auto parameters = plugin.parameters();
    // The extra one is the bypass parameter, which comes last and is checked apart: 17 rows + 1 =
    // 18.
    ASSERT_EQ (parameters.size(), std::size (expected) + 1);

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].id);
        EXPECT_EQ (parameters[i].id, vst3ParameterIdOf (expected[i].id));
        EXPECT_EQ (parameters[i].title, expected[i].title);
        EXPECT_EQ (parameters[i].units, expected[i].units);
    }

    // These literals pin two ids independently of the hash helper above. Hosts store automation by
    // parameter id, so a changed id would cut existing projects off from their automation.
    EXPECT_EQ (parameters[16].id, 3556u);
    EXPECT_EQ (parameters[0].id, 580903119u);

    const auto& bypass = parameters.back();
    EXPECT_EQ (bypass.id, 1652125811u);
    EXPECT_EQ (bypass.title, "Bypass");
    EXPECT_NE (bypass.flags & Steinberg::Vst::ParameterInfo::kIsBypass, 0);
}

TEST_F (Vst3Bundle, OnlyMonoAndStereoBusArrangementsAreAccepted)
{
    Plugin plugin (*module);
    // Equal counts are not enough, as 3 -> 3 and 6 -> 6 show, and neither are two counts that
    // would be fine on their own, as 1 -> 2 and 2 -> 1 show. All cases run on one instance, so a
    // refusal also follows earlier accepted arrangements.
    const struct { int in, out; bool accepted; } cases[] = {
        { 1, 1, true }, { 2, 2, true }, { 1, 2, false }, { 2, 1, false }, { 6, 6, false }, { 3, 3, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (plugin.setBusArrangement (c.in, c.out), c.accepted) << c.in << " -> " << c.out;
}

TEST_F (Vst3Bundle, LatencyFollowsTheOversamplingChoice)
{
    Plugin plugin (*module);
    ASSERT_TRUE (plugin.setBusArrangement (2, 2));
    const auto os = plugin.parameterId ("OverSampling");

    // The first activation runs at the default choice, where no oversampling means no latency.
    plugin.setupProcessing (48000.0, 512);
    plugin.setActive (true);
    EXPECT_EQ (plugin.latencySamples(), 0);
    plugin.setActive (false);

    // The choice is moved while the plug-in is inactive, and the latency is read after the next
    // activation. Normalised 1.0 is the last of the four choices, index 3.
    plugin.setParameter (os, 1.0);
    plugin.setActive (true);
    // The integer part of the eight-times polyphase IIR oversampler's latency at full quality.
    EXPECT_EQ (plugin.latencySamples(), 4);
    plugin.setActive (false);
}

TEST_F (Vst3Bundle, StateSavedFromOneInstanceRestoresIntoAnother)
{
    Plugin source (*module);
    // Taken before any move, this blob is what the wait below compares with to see that the
    // plug-in has copied something.
    const auto defaults = source.getState();

    const struct { const char* title; double normalised; } moves[] = {
        { "Bias Knob", 0.6 }, { "Comp Knob", 0.25 }, { "Low Pass Knob", 0.5 }, { "Type C", 1.0 }, { "OverSampling", 1.0 },
    };

    for (const auto& move : moves)
        source.setParameter (source.parameterId (move.title), move.normalised);

    // The plug-in copies parameter values into its state on its own message thread, within about half a second.
    auto saved = source.getState();

    // The wait is bounded at 300 rounds of 10 ms, about 3 s. It ends at the first blob that
    // differs from the defaults.
    for (int attempt = 0; attempt < 300 && saved == defaults; ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        saved = source.getState();
    }

    ASSERT_NE (saved, defaults);
    // A blob that differs is not yet proof that every move has arrived. Waiting longer than the
    // half second a copy can take, then reading again, gives the settled state that the byte
    // comparison at the end needs.
    std::this_thread::sleep_for (std::chrono::milliseconds (600));
    saved = source.getState();

    Plugin restored (*module);
    ASSERT_TRUE (restored.setState (saved));

    // The loop covers the parameters that were not moved as well. The tolerance is tighter than a
    // knob's interval, so a value added to the moves must lie on its knob's interval, or the snap
    // on restoring could exceed it.
    for (const auto& info : source.parameters())
        EXPECT_NEAR (restored.getParameter (info.id), source.getParameter (info.id), 1.0e-6) << info.title;

    EXPECT_EQ (restored.getState(), saved);
}

namespace
{
/** A stereo input made of exact float arithmetic only, so that every platform feeds the same
    samples: a saw, integer noise and one click, loud enough to drive the saturation. */
std::vector<float> crossPlatformInput (int numSamples)
{
    // Samples are interleaved: channel c of frame i stands at 2 * i + c.
    std::vector<float> input ((size_t) numSamples * 2);
    std::uint32_t noise = 12345u;

    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < 2; ++c)
        {
            // The generator advances once per channel and frame, so the two channels get different
            // noise and swapping the loops would change the signal. The unsigned overflow is
            // intended.
            noise = noise * 1664525u + 1013904223u;
            // The ramp runs from -1.0 to 0.99 and rises by 0.03 per frame on the left and 0.04 on
            // the right, so the channels differ in pitch. For example, frame 50 on the left gives
            // 150 / 100 - 1 = 0.5.
            const auto saw = (float) ((i * (c + 3)) % 200) / 100.0f - 1.0f;
            // After the shift the value lies between 0 and 65535, so the signed cast cannot turn
            // negative and the result stays in -0.5 to just under 0.5.
            const auto hiss = (float) (std::int32_t) (noise >> 16) / 65536.0f - 0.5f;
            // Without the click the sum stays within about 0.7 of zero. At frame 4000 both ramps
            // are at -1, so the click lifts that sample from around -0.6 to around 0.3.
            input[(size_t) (2 * i + c)] = 0.6f * saw + 0.2f * hiss + (i == 4000 ? 0.9f : 0.0f);
        }

    return input;
}

struct Setting
{
    const char* title;
    double normalised;
};

/** The settings, then blocks of 512 at 48 kHz; the samples interleaved. */
std::vector<float> renderCrossPlatformOutput (const Module& module, const std::vector<Setting>& settings)
{
    // 48 blocks of 512 are 24,576 frames, about half a second, or 49,152 interleaved samples per
    // case.
    constexpr int blockSize = 512, numBlocks = 48;
    Plugin plugin (module);
    // EXPECT is used because a fatal assertion cannot return from a function that has a result.
    EXPECT_TRUE (plugin.setBusArrangement (2, 2));
    plugin.setupProcessing (48000.0, blockSize);

    // The settings go in before activation, so the first block already runs with them.
    for (const auto& setting : settings)
        plugin.setParameter (plugin.parameterId (setting.title), setting.normalised);

    plugin.setActive (true);
    plugin.setProcessing (true);

    const auto input = crossPlatformInput (blockSize * numBlocks);
    std::vector<float> output;
    std::vector<float> in[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    std::vector<float> out[2] = { std::vector<float> (blockSize), std::vector<float> (blockSize) };
    // The pointers are taken once for all blocks, so the vectors must not be resized inside the
    // loop.
    const float* inputs[2] = { in[0].data(), in[1].data() };
    float* outputs[2] = { out[0].data(), out[1].data() };

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                in[c][(size_t) i] = input[(size_t) (2 * (block * blockSize + i) + c)];

        EXPECT_TRUE (plugin.process (inputs, outputs, 2, blockSize));

        for (int i = 0; i < blockSize; ++i)
            for (int c = 0; c < 2; ++c)
                output.push_back (out[c][(size_t) i]);
    }

    plugin.setProcessing (false);
    plugin.setActive (false);
    return output;
}

// Another compiler and C library give other last bits in tanh, atan and exp, and the Linux build
// takes the hysteresis tanh from SLEEF. With the low corners in double precision that stays at
// rounding level, with every stage driven too: the tolerance, 1e-5 (-100 dBFS), is twenty times
// the largest difference measured under Wine 8 (1.8e-7 at the defaults, 5.2e-7 with every stage).
const struct
{
    const char* name;
    // Applied in order on top of the defaults. A normalised 1.0 / 3.0 for "OverSampling" picks
    // index 1 of the indices 0 to 3, which is 2x.
    std::vector<Setting> settings;
    // The largest absolute difference allowed at any single sample, not an average.
    double tolerance;
} crossPlatformCases[] = {
    { "defaults", {}, 1.0e-5 },
    { "every stage on: 2x oversampling, machine C, bias, compressor, crosstalk, filters, input gain",
      { { "Bias Knob", 0.5 }, { "Comp Knob", 0.3 }, { "Crosstalk Knob", 0.4 }, { "Low Pass Knob", 0.8 },
        { "High Pass Knob", 0.1 }, { "Input Gain Knob", 0.6 }, { "Type A", 0.0 }, { "Type C", 1.0 },
        { "OverSampling", 1.0 / 3.0 } },
      1.0e-5 },
};
} // namespace

// The Linux build writes its output (CORVALIN_WRITE_REFERENCE_AUDIO names the file: every case's
// samples in turn), and the Windows build compares its own with it.
TEST_F (Vst3Bundle, AudioMatchesTheLinuxBuild)
{
    // The outputs of all cases are kept, because the reference file holds them one after another.
    std::vector<std::vector<float>> outputs;

    for (const auto& c : crossPlatformCases)
    {
        SCOPED_TRACE (c.name);
        outputs.push_back (renderCrossPlatformOutput (*module, c.settings));
        const auto& output = outputs.back();
        // The comparison further down would pass over a NaN, since a NaN difference is not greater
        // than the largest so far. Stopping here also keeps such samples out of the reference
        // file.
        ASSERT_TRUE (std::all_of (output.begin(), output.end(), [] (float x) { return std::isfinite (x); }));
        // Two silent builds would agree perfectly, so silence has to fail by itself.
        ASSERT_GT (*std::max_element (output.begin(), output.end()), 0.01f) << "the output is not silent";
        // The same input gives the same output in the same build.
        EXPECT_EQ (renderCrossPlatformOutput (*module, c.settings), output);
    }

    if (const char* path = std::getenv ("CORVALIN_WRITE_REFERENCE_AUDIO"))
    {
        std::ofstream file (path, std::ios::binary | std::ios::trunc);

        // Raw floats with no header or lengths: the reader relies on the same cases, in the same
        // order and with the same block count. After a change to any of these the file must be
        // written anew.
        for (const auto& output : outputs)
            file.write (reinterpret_cast<const char*> (output.data()), (std::streamsize) (output.size() * sizeof (float)));

        ASSERT_TRUE (file.good()) << "cannot write " << path;
    }

#if defined(CORVALIN_LINUX_REFERENCE_AUDIO)
    // Opened once before the loop, so that the read position carries on from one case to the next.
    std::ifstream file (CORVALIN_LINUX_REFERENCE_AUDIO, std::ios::binary);
    ASSERT_TRUE (file.good()) << "no Linux output at " << CORVALIN_LINUX_REFERENCE_AUDIO
                              << " (tools/windows/build-and-test.sh writes it)";

    for (size_t k = 0; k < outputs.size(); ++k)
    {
        const auto& c = crossPlatformCases[k];
        const auto& output = outputs[k];
        std::vector<float> reference (output.size());
        file.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)));
        // A short read sets the stream's fail bit, while a read that ends exactly at the end of
        // the file does not, so the last case still passes.
        ASSERT_TRUE (file.good()) << "the Linux output is shorter than this build's";

        double largest = 0.0;
        size_t where = 0;

        // The subtraction is done in double, so it adds no float rounding of its own. The strict
        // comparison keeps the first position among equal differences.
        for (size_t i = 0; i < output.size(); ++i)
            if (const auto difference = std::abs ((double) output[i] - (double) reference[i]); difference > largest)
                largest = difference, where = i;

        // The position is an index into interleaved samples: 8001, for example, is reported as
        // sample 4000, channel 1.
        EXPECT_LE (largest, c.tolerance) << c.name << ": at sample " << where / 2 << ", channel " << where % 2;
        // Printed on success too, so that a drift towards the tolerance shows before the test
        // fails.
        std::printf ("%s: largest difference from the Linux output %g\n", c.name, largest);
    }
#endif
}
