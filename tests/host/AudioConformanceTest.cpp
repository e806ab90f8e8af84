// Audio as hosts deliver it: every common sample rate and block size, mono and stereo, noise,
// silence and full-scale sine; automation of every parameter; damaged samples; bypass.

#include "tests/host/HostConformance.h"

#include <cstring>

using namespace corvalin::conformance;

namespace
{
constexpr int blockSizes[] = { 1, 16, 64, 256, 512, 1024, 4096 };
constexpr Signal signals[] = { Signal::noise, Signal::silence, Signal::sine };
const char* signalName (Signal s) { return s == Signal::noise ? "noise" : s == Signal::silence ? "silence" : "sine"; }

class EverySampleRate : public testing::TestWithParam<double>
{
};
} // namespace

// The every-stage set-up must reach the plug-in in the parameters' own units: the knobs' ranges and
// the filters' skew of 0.22 put these values where a host's text entry would.
TEST (EveryStageSettings, ReachThePluginInTheParametersOwnUnits)
{
    Plugin plugin (bundle());
    ASSERT_TRUE (plugin.isValid());
    activateEveryStage (plugin, 2, true, 0);

    const struct { const char* title; double normalised; } expected[] = {
        { "Bias Knob", 0.6 },            // 0.3 of 0 to 0.5
        { "Comp Knob", 0.5 },            // 5 of 0 to 10
        { "Crosstalk Knob", 0.5 },
        { "Low Pass Knob", 0.81716 },    // ((8000 - 20) / 19980) ^ 0.22
        { "High Pass Knob", 0.27865 },   // ((80 - 20) / 19980) ^ 0.22
        { "Type C", 1.0 },
        { "Type A", 0.0 },
        { "Speed", 1.0 },
    };

    for (const auto& e : expected)
        EXPECT_NEAR (plugin.getParameter (plugin.parameterId (e.title)), e.normalised, 1e-4) << e.title;
}

// One process per sample rate; within it every layout, block size and signal, with the "os"
// factor cycling through its four values so that each rate meets each factor.
TEST_P (EverySampleRate, EveryBlockSizeAndSignalGivesFiniteNormalOutputAndTheOversamplersLatency)
{
    const double rate = GetParam();
    int cell = 0;

    for (const int channels : { 1, 2 })
    {
        Plugin plugin (bundle());
        ASSERT_TRUE (plugin.isValid());
        std::mt19937 random (7);

        for (const int blockSize : blockSizes)
        {
            const int oversampling = cell++ % 4;
            plugin.setParameter (plugin.parameterId ("OverSampling"), oversamplingNormalised (oversampling));
            ASSERT_TRUE (start (plugin, channels, rate, blockSize));
            EXPECT_EQ (plugin.latencySamples(), latencyForOversampling[oversampling])
                << rate << " Hz, block " << blockSize << ", os " << oversampling;

            // Short runs per cell keep the matrix fast: a few blocks, at least 2048 samples.
            const int blocks = std::max (3, 2048 / blockSize);
            Block block (channels, blockSize);

            for (const auto signal : signals)
            {
                for (int b = 0; b < blocks; ++b)
                {
                    fill (block, signal, (long) b * blockSize, rate, random);
                    ASSERT_TRUE (block.process (plugin));
                    const auto bad = firstAbnormalSample (block);
                    ASSERT_LT (bad, 0) << rate << " Hz, " << channels << " ch, block " << blockSize << ", os "
                                       << oversampling << ", " << signalName (signal) << ", block " << b;
                }
            }

            EXPECT_EQ (plugin.latencySamples(), latencyForOversampling[oversampling]);
            stop (plugin);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, EverySampleRate,
                          testing::Values (22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0),
                          [] (const auto& test) { return std::to_string ((int) test.param) + "Hz"; });

namespace
{
/** Every plug-in parameter (the host's bypass aside) to a random normalised value. */
void randomiseEveryParameter (Plugin& plugin, const std::vector<corvalin::host::ParameterInfo>& parameters,
                              std::mt19937& random, int sampleOffset)
{
    std::uniform_real_distribution<double> value (0.0, 1.0);

    for (const auto& info : parameters)
        if ((info.flags & Steinberg::Vst::ParameterInfo::kIsBypass) == 0)
            plugin.setParameter (info.id, value (random), sampleOffset);
}
} // namespace

// Noise peaks at 1; both gains at +24 dB with gain lock off give 250 times that before the
// tape stage, so anything beyond this bound is a runaway, not a loud setting.
constexpr float automationBound = 2000.0f;

TEST (Automation, EveryParameterMovedEvery32SamplesInSplitBlocksStaysFiniteAndBounded)
{
    Plugin plugin (bundle());
    ASSERT_TRUE (start (plugin, 2, 48000.0, 512));
    const auto parameters = plugin.parameters();
    std::mt19937 random (11);
    Block block (2, 32);

    // Four seconds, as a sample-accurate host splits its blocks at every automation point.
    for (long b = 0; b < 4 * 48000 / 32; ++b)
    {
        randomiseEveryParameter (plugin, parameters, random, 0);
        fill (block, Signal::noise, b * 32, 48000.0, random);
        ASSERT_TRUE (block.process (plugin));
        ASSERT_LT (firstAbnormalSample (block), 0) << "block " << b;
        ASSERT_LE (peakOf (block), automationBound) << "block " << b;
    }
}

TEST (Automation, EveryParameterWithAPointEvery32SamplesInLongBlocksStaysFiniteAndBounded)
{
    Plugin plugin (bundle());
    ASSERT_TRUE (start (plugin, 2, 48000.0, 512));
    const auto parameters = plugin.parameters();
    std::mt19937 random (12);
    Block block (2, 512);

    // Four seconds of 512-sample blocks, each carrying sixteen points per parameter.
    for (long b = 0; b < 4 * 48000 / 512; ++b)
    {
        for (int offset = 0; offset < 512; offset += 32)
            randomiseEveryParameter (plugin, parameters, random, offset);

        fill (block, Signal::noise, b * 512, 48000.0, random);
        ASSERT_TRUE (block.process (plugin));
        ASSERT_LT (firstAbnormalSample (block), 0) << "block " << b;
        ASSERT_LE (peakOf (block), automationBound) << "block " << b;
    }
}

namespace
{
struct BadAudio
{
    const char* name;
    float value;
    bool wholeBlock;
};

const BadAudio badAudioCases[] = {
    { "NaN samples", std::numeric_limits<float>::quiet_NaN(), false },
    { "NaN block", std::numeric_limits<float>::quiet_NaN(), true },
    { "+inf samples", std::numeric_limits<float>::infinity(), false },
    { "-inf block", -std::numeric_limits<float>::infinity(), true },
    { "1e30 samples", 1.0e30f, false },
    { "-1e30 block", -1.0e30f, true },
};

class BadAudioAtEveryOversampling : public testing::TestWithParam<int>
{
};
} // namespace

// A damaged stretch of input may give damaged output while it lasts, but no stage may stay stuck
// in it: a few blocks later the output is finite and as loud as that of an instance that never
// saw it.
TEST_P (BadAudioAtEveryOversampling, OutputRecoversWithinAFewBlocksAfterTheBadInputStops)
{
    const int oversampling = GetParam();
    constexpr int blockSize = 256, badBlocks = 4, recoveryBlocks = 16, checkedBlocks = 16;
    int caseIndex = 0;

    // Every stage on, and the defaults, where nothing before the tape stage bounds the field.
    for (const bool everyStage : { true, false })
    for (const int channels : { 2, 1 })
    {
        Plugin damaged (bundle()), reference (bundle());

        auto setUp = [&] (Plugin& plugin, int machine, bool highSpeed)
        {
            static const char* types[] = { "Type A", "Type B", "Type C", "Type D", "Type E", "Type F" };

            if (everyStage)
                return activateEveryStage (plugin, machine, highSpeed, oversampling);

            for (int t = 0; t < 6; ++t)
                setPlain (plugin, types[t], t == machine ? 1.0 : 0.0);

            setPlain (plugin, "Speed", highSpeed ? 1.0 : 0.0);
            plugin.setParameter (plugin.parameterId ("OverSampling"), oversamplingNormalised (oversampling));
        };

        for (auto* plugin : { &damaged, &reference })
        {
            setUp (*plugin, 0, true);
            ASSERT_TRUE (start (*plugin, channels, 48000.0, blockSize));
        }

        Block damagedBlock (channels, blockSize), referenceBlock (channels, blockSize);
        std::mt19937 random (3);
        long position = 0;

        auto play = [&] (const BadAudio* bad, int blocks, bool check) -> bool
        {
            double damagedEnergy = 0.0, referenceEnergy = 0.0;
            int abnormalBlocks = 0;

            for (int b = 0; b < blocks; ++b, position += blockSize)
            {
                fill (referenceBlock, Signal::noise, position, 48000.0, random);
                damagedBlock.input = referenceBlock.input;

                if (bad != nullptr)
                    for (auto& channel : damagedBlock.input)
                        for (size_t i = 0; i < channel.size(); ++i)
                            if (bad->wholeBlock || i % 37 == 5)
                                channel[i] = bad->value;

                if (! damagedBlock.process (damaged) || ! referenceBlock.process (reference))
                    return false;

                if (check)
                {
                    abnormalBlocks += firstAbnormalSample (damagedBlock) >= 0 ? 1 : 0;
                    damagedEnergy += energyOf (damagedBlock);
                    referenceEnergy += energyOf (referenceBlock);
                }
            }

            if (check)
            {
                EXPECT_EQ (abnormalBlocks, 0) << "blocks with non-finite or subnormal output";
                EXPECT_GT (referenceEnergy, 0.0);
                EXPECT_GT (damagedEnergy, 0.25 * referenceEnergy);
                EXPECT_LT (damagedEnergy, 4.0 * referenceEnergy);
            }

            return true;
        };

        ASSERT_TRUE (play (nullptr, 16, false));

        for (const auto& bad : badAudioCases)
        {
            SCOPED_TRACE (testing::Message() << bad.name << ", " << channels << " ch, os " << oversampling
                                             << (everyStage ? ", every stage" : ", defaults"));
            // Each case on another machine, so that every machine meets bad audio.
            const int machine = caseIndex++ % 6;
            for (auto* plugin : { &damaged, &reference })
                setUp (*plugin, machine, caseIndex % 2 == 0);

            ASSERT_TRUE (play (&bad, badBlocks, false));
            ASSERT_TRUE (play (nullptr, recoveryBlocks, false));
            ASSERT_TRUE (play (nullptr, checkedBlocks, true));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Oversampling, BadAudioAtEveryOversampling, testing::Values (0, 1, 2, 3),
                          [] (const auto& test) { return "os" + std::to_string (test.param); });

class BypassAtEveryOversampling : public testing::TestWithParam<int>
{
};

TEST_P (BypassAtEveryOversampling, BypassedBlocksLeaveTheAudioUntouched)
{
    Plugin plugin (bundle());
    activateEveryStage (plugin, 3, true, GetParam());
    ASSERT_TRUE (start (plugin, 2, 48000.0, 512));
    const auto bypass = plugin.bypassParameterId();
    ASSERT_NE (bypass, 0xffffffffu);

    std::mt19937 random (5);
    Block block (2, 512);
    // Off, on, off again, on again: every bypassed block is the input, bit for bit.
    const bool pattern[] = { false, false, true, true, true, false, false, true, false, true, true };

    for (size_t b = 0; b < std::size (pattern); ++b)
    {
        plugin.setParameter (bypass, pattern[b] ? 1.0 : 0.0);
        fill (block, Signal::noise, (long) b * 512, 48000.0, random);
        ASSERT_TRUE (block.process (plugin));

        if (pattern[b])
            EXPECT_EQ (block.output, block.input) << "bypassed block " << b;
        else
            EXPECT_NE (block.output, block.input) << "processed block " << b;

        EXPECT_LT (firstAbnormalSample (block), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Oversampling, BypassAtEveryOversampling, testing::Values (0, 1, 2, 3),
                          [] (const auto& test) { return "os" + std::to_string (test.param); });
