// Speed-ups of the signal chain must not change a single output sample. These tests run a fixed
// input through the processor (every machine, every oversampling factor, every stage active, the
// crossfades and re-preparations between them) and through the tape-machine models (every
// hysteresis mode and factor), and compare a hash of everything that comes out with the hash the
// code gave when its output last changed on purpose (the low-corner filters in double precision
// and the solver's tanh from SLEEF).
//
// The hashes hold for one platform's C library and compiler (SLEEF's tanh and libm's atan and
// exp decide the last bits), so each platform has its own: the Linux build's, and the Windows
// build's (MinGW, without SLEEF, run under Wine 8, whose C runtime supplies tanh, atan and exp).
// To record new ones after a deliberate change of the output, run
//     CORVALIN_PRINT_OUTPUT_HASHES=1 build/tests/corvalin_tests --gtest_filter='BitExactOutput.*'
// and copy the printed values here. CORVALIN_DUMP_OUTPUT=folder also writes every run's samples
// there as raw floats (one file per hash), so that two builds' outputs can be compared sample by
// sample (tools/compare_outputs.py).

#include "dsp/TapeMachineModel.h"
#include "tests/support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>

using namespace corvalin::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int hostBlockSize = 512;

/** FNV-1a over raw bytes, so a difference in any bit shows. */
class OutputHash
{
public:
    OutputHash() = default;

    /** Also writes the samples to CORVALIN_DUMP_OUTPUT/<name>.f32 when that variable is set. */
    explicit OutputHash (const char* name)
    {
        if (const auto* folder = std::getenv ("CORVALIN_DUMP_OUTPUT"))
            dump.reset (std::fopen ((std::string (folder) + "/" + name + ".f32").c_str(), "wb"));
    }

    void add (const void* data, size_t bytes)
    {
        const auto* p = static_cast<const unsigned char*> (data);

        for (size_t i = 0; i < bytes; ++i)
        {
            value ^= p[i];
            value *= 0x100000001b3ull;
        }
    }

    void add (const juce::AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            add (buffer.getReadPointer (c), sizeof (float) * (size_t) buffer.getNumSamples());

            if (dump != nullptr)
                std::fwrite (buffer.getReadPointer (c), sizeof (float), (size_t) buffer.getNumSamples(), dump.get());
        }
    }

    void add (float x) { add (&x, sizeof (x)); }

    std::uint64_t value = 0xcbf29ce484222325ull;

private:
    struct FileCloser
    {
        void operator() (std::FILE* file) const { std::fclose (file); }
    };

    std::unique_ptr<std::FILE, FileCloser> dump;
};

/** A hash of silence or of NaNs would pin down little: the runs must carry a finite signal. */
void expectFiniteAndAudible (const juce::AudioBuffer<float>& buffer)
{
    double energy = 0.0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = (double) buffer.getSample (c, i);
            ASSERT_TRUE (std::isfinite (x));
            energy += x * x;
        }
    }

    EXPECT_GT (energy / (buffer.getNumChannels() * buffer.getNumSamples()), 1.0e-4);
}

/** The same noise on every run: a fixed seed, and the block's samples drawn channel by channel. */
class FixedInput
{
public:
    void fill (juce::AudioBuffer<float>& buffer, float amplitude)
    {
        std::uniform_real_distribution<float> distribution (-amplitude, amplitude);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, distribution (random));
    }

private:
    std::mt19937 random { 20240611u };
};

constexpr std::uint64_t recorded ([[maybe_unused]] std::uint64_t onLinux, [[maybe_unused]] std::uint64_t onWindows)
{
#if defined(_WIN32)
    return onWindows;
#else
    return onLinux;
#endif
}

void expectHash (const char* name, std::uint64_t actual, std::uint64_t expected)
{
    if (std::getenv ("CORVALIN_PRINT_OUTPUT_HASHES") != nullptr)
        std::printf ("%s: 0x%016llxull\n", name, (unsigned long long) actual);

    EXPECT_EQ (actual, expected) << name << " changed: 0x" << std::hex << actual;
}

void selectMachine (GuipluginAudioProcessor& processor, int index)
{
    for (size_t type = 0; type < ParameterIds::typeButtons.size(); ++type)
        setPlain (processor, ParameterIds::typeButtons[type], (int) type == index % 6 ? 1.0f : 0.0f);

    setPlain (processor, ParameterIds::speedPower, index / 6 == 1 ? 1.0f : 0.0f);
}

/** One block of the fixed input through the processor, its output and meter levels into the hash. */
void processAndHash (GuipluginAudioProcessor& processor, FixedInput& input, OutputHash& hash, int channels, int blockSize)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    input.fill (buffer, 0.7f);
    processor.processBlock (buffer, midi);

    expectFiniteAndAudible (buffer);
    hash.add (buffer);
    hash.add (processor.meterLevelsLeft.load());
    hash.add (processor.meterLevelsRight.load());
}

/** Every stage active; "os" and the machine then change as the run goes on. */
std::uint64_t hashProcessorRun (int channels)
{
    const auto* name = channels == 2 ? "stereo processor" : "mono processor";
    GuipluginAudioProcessor processor;
    EXPECT_TRUE (useChannels (processor, channels));

    activateEveryStage (processor);

    prepareLikeAHost (processor, rate, hostBlockSize);

    // Blocks of the host's largest size and shorter ones, as hosts send them.
    const int blockSizes[] = { hostBlockSize, 64, 203 };

    FixedInput input;
    OutputHash hash (name);

    for (int os = 0; os < 4; ++os)
    {
        setPlain (processor, ParameterIds::os, (float) os);

        for (int machine = 0; machine < TapeMachineBank::numMachines; ++machine)
        {
            selectMachine (processor, machine);

            // One block of the run also moves the crosstalk, which ramps.
            setPlain (processor, ParameterIds::crosstalkKnob, machine == 5 ? 0.8f : 0.5f);

            for (const auto blockSize : blockSizes)
            {
                processAndHash (processor, input, hash, channels, blockSize);
            }
        }
    }

    return hash.value;
}

/** The host prepares again between runs, once for the same block size and once for a smaller
    one, and "os" comes back to factors already used, so stages that were used before are
    prepared again while they hold state. */
std::uint64_t hashReactivatedProcessorRun (int channels)
{
    const auto* name = channels == 2 ? "stereo processor, reactivated" : "mono processor, reactivated";
    GuipluginAudioProcessor processor;
    EXPECT_TRUE (useChannels (processor, channels));

    activateEveryStage (processor);

    prepareLikeAHost (processor, rate, hostBlockSize);

    FixedInput input;
    OutputHash hash (name);
    int largestBlock = hostBlockSize;
    const int factors[] = { 1, 3, 1, 0, 2, 3, 0, 2 };

    for (int phase = 0; phase < 8; ++phase)
    {
        if (phase == 3)
            prepareLikeAHost (processor, rate, hostBlockSize);

        if (phase == 5)
        {
            largestBlock = 256;
            prepareLikeAHost (processor, rate, largestBlock);
        }

        setPlain (processor, ParameterIds::os, (float) factors[phase]);

        for (int machine = phase % 3; machine < TapeMachineBank::numMachines; machine += 2)
        {
            selectMachine (processor, machine);

            for (const auto blockSize : { largestBlock, 64, 101 })
            {
                processAndHash (processor, input, hash, channels, blockSize);
            }
        }
    }

    return hash.value;
}

/** Every machine in every hysteresis mode at every factor, stereo, then mono, then a block with
    non-finite samples that the model recovers from. */
std::uint64_t hashModelRun()
{
    constexpr int blockSize = 256;
    const int modes[] = { 2, 1, 0, 3 }; // NR 4 steps, RK4, RK2, NR 8 steps

    FixedInput input;
    OutputHash hash ("tape-machine models");

    for (int machine = 0; machine < TapeMachineBank::numMachines; ++machine)
    {
        TapeMachineModel model (machine % 6, machine / 6);
        model.prepare (rate, blockSize);

        for (const auto mode : modes)
        {
            for (int index = 0; index < TapeMachineModel::numOversamplers; ++index)
            {
                model.setOversamplingIndex (index);
                model.setMode (mode);

                juce::AudioBuffer<float> buffer (2, blockSize);
                input.fill (buffer, 0.8f);
                model.process (buffer);
                expectFiniteAndAudible (buffer);
                hash.add (buffer);
            }
        }

        model.setOversamplingIndex (3);
        model.setMode (2);

        juce::AudioBuffer<float> mono (1, blockSize);
        input.fill (mono, 0.8f);
        model.process (mono);
        hash.add (mono);

        // Loud enough for results over the limit, and one channel with non-finite samples.
        juce::AudioBuffer<float> loud (2, blockSize);
        input.fill (loud, 6.0f);
        loud.setSample (0, 17, std::numeric_limits<float>::infinity());
        loud.setSample (1, 90, std::numeric_limits<float>::quiet_NaN());
        model.process (loud);
        hash.add (loud);

        juce::AudioBuffer<float> after (2, blockSize);
        input.fill (after, 0.8f);
        model.process (after);
        expectFiniteAndAudible (after);
        hash.add (after);
    }

    return hash.value;
}
} // namespace

TEST (BitExactOutput, StereoProcessorOutputMatchesTheRecordedHash)
{
    expectHash ("stereo processor", hashProcessorRun (2),
                recorded (0x34db1802f1125693ull, 0x071b91740d044e24ull));
}

TEST (BitExactOutput, MonoProcessorOutputMatchesTheRecordedHash)
{
    expectHash ("mono processor", hashProcessorRun (1),
                recorded (0xe23cedde8af58d23ull, 0x91ca5264da430c93ull));
}

TEST (BitExactOutput, StereoOutputAcrossReactivationsAndRevisitedFactorsMatchesTheRecordedHash)
{
    expectHash ("stereo processor, reactivated", hashReactivatedProcessorRun (2),
                recorded (0x347bc4268cac812full, 0x19e63acdc89b06ceull));
}

TEST (BitExactOutput, MonoOutputAcrossReactivationsAndRevisitedFactorsMatchesTheRecordedHash)
{
    expectHash ("mono processor, reactivated", hashReactivatedProcessorRun (1),
                recorded (0xa72c8458b068f7d4ull, 0xdc9a5896f318f2f4ull));
}

TEST (BitExactOutput, TapeMachineModelOutputMatchesTheRecordedHash)
{
    // Recorded again when results below the negative limit came to be dropped: on this noise the
    // RK4 solver at the host rate runs off below -20 on every machine but A at speed 0.
    expectHash ("tape-machine models", hashModelRun(),
                recorded (0xec3844e51bd10e69ull, 0xb26dd882f3ff3893ull));
}
