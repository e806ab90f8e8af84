#include "processor/GuipluginAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "tests/support/CompressorTestAccess.h"
#include "tests/support/GuipluginAudioProcessorTestAccess.h"
#include "tests/support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// Expected values are reference figures computed independently of this code; each tolerance is one
// unit in the last digit given.

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockLength = 441;

using corvalin::test::setPlain;
using corvalin::test::useChannels;

/** Processes blocks of constant levels, one level per channel. */
void runConstant (GuipluginAudioProcessor& processor, const std::vector<float>& levels, int blocks)
{
    juce::AudioBuffer<float> buffer ((int) levels.size(), blockLength);
    juce::MidiBuffer midi;

    for (int b = 0; b < blocks; ++b)
    {
        int channel = 0;

        for (const auto level : levels)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel++), level, blockLength);

        processor.processBlock (buffer, midi);
    }
}
} // namespace

TEST (DynamicsChain, CompressorRunsOnTheOversampledSignalWhileTheCompAmountIsAboveZero)
{
    // The smallest comp amount leaves both compressor gains within 0.001 dB of unity, so a steady
    // level of 2.0 settles near 0.5196; the meters show it divided by 1.5.
    for (const int channels : { 2, 1 })
    {
        GuipluginAudioProcessor processor;
        ASSERT_TRUE (useChannels (processor, channels));
        setPlain (processor, ParameterIds::compKnob, 0.001f);
        processor.prepareToPlay (sampleRate, blockLength);

        runConstant (processor, std::vector<float> ((size_t) channels, 2.0f), 200);

        EXPECT_NEAR (processor.meterLevelsLeft.load(), 0.5196f / 1.5f, 1.0e-4f / 1.5f) << channels << " channels";
        EXPECT_NEAR (processor.meterLevelsRight.load(), 0.5196f / 1.5f, 1.0e-4f / 1.5f) << channels << " channels";
    }
}

TEST (DynamicsChain, CompressorIsNotCalledAtCompZeroButItsGainsAreStillSet)
{
    GuipluginAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockLength);
    runConstant (processor, { 2.0f, 2.0f }, 20);

    EXPECT_NEAR (processor.meterLevelsLeft.load(), 2.0f / 1.5f, 1.0e-6f) << "the level passes uncompressed";
    EXPECT_NEAR (processor.meterLevelsRight.load(), 2.0f / 1.5f, 1.0e-6f) << "the level passes uncompressed";

    setPlain (processor, ParameterIds::inputGainKnob, 6.0f);
    runConstant (processor, { 0.1f, 0.1f }, 1);

    auto& engine = CompressorTestAccess::engine (GuipluginAudioProcessorTestAccess::compressor (processor));
    EXPECT_NEAR (engine.inputGainTarget, std::pow (10.0f, -6.0f / 20.0f), 1.0e-6f);
    EXPECT_NEAR (engine.outputGainTarget, std::pow (10.0f, 6.0f / 20.0f), 1.0e-6f);
    EXPECT_EQ (engine.gainComputer.ratio, 16.0f);
    EXPECT_NEAR (engine.gainComputer.reductionEnvelope.attackCoefficient, 0.0280127f, 1.0e-7f);
    EXPECT_NEAR (engine.gainComputer.reductionEnvelope.releaseCoefficient, 2.068e-5f, 1.0e-8f);

    // Nothing has advanced: every glide still stands where construction left it.
    EXPECT_EQ (engine.inputGainSmoother.current, 1.0f);
    EXPECT_EQ (engine.outputGainSmoother.current, 1.0f);
    EXPECT_EQ (engine.gainComputer.ratioSmoother.current, 1.0f);
    EXPECT_EQ (engine.gainComputer.saturation.gainEnvelope.state, 1.0f);
}

TEST (DynamicsChain, MetersFollowTheSaturatedSignalNotTheOutputLevel)
{
    // At bias 0.5 the saturation multiplies a small signal by 1.2331 and takes a large one to 1.3836;
    // the output gain after it must not show on the meters.
    GuipluginAudioProcessor processor;
    setPlain (processor, ParameterIds::biasKnob, 0.5f);
    setPlain (processor, ParameterIds::gainlockPower, 0.0f);
    setPlain (processor, ParameterIds::outputGainKnob, -12.0f);
    processor.prepareToPlay (sampleRate, blockLength);
    runConstant (processor, { 0.001f, 1.0e4f }, 4);

    EXPECT_NEAR (processor.meterLevelsLeft.load() * 1.5f / 0.001f, 1.2331f, 1.0e-4f);
    EXPECT_NEAR (processor.meterLevelsRight.load() * 1.5f, 1.3836f, 1.0e-4f);
}

TEST (DynamicsChain, MetersDecayTwiceAsFastAtTwoTimesOversampling)
{
    // The followers are timed for the host rate but fed every oversampled sample.
    const struct { float os; int blocksToOneOverE; } cases[] = { { 0.0f, 10 }, { 1.0f, 5 } };

    for (const auto& c : cases)
    {
        GuipluginAudioProcessor processor;
        setPlain (processor, ParameterIds::os, c.os);
        processor.prepareToPlay (sampleRate, blockLength);

        runConstant (processor, { 0.75f, -0.75f }, 20);
        runConstant (processor, { 0.0f, 0.0f }, 2);
        const auto left = processor.meterLevelsLeft.load();
        const auto right = processor.meterLevelsRight.load();

        runConstant (processor, { 0.0f, 0.0f }, c.blocksToOneOverE);
        EXPECT_NEAR (processor.meterLevelsLeft.load() / left, std::exp (-1.0f), 1.0e-4f) << "os " << c.os;
        EXPECT_NEAR (processor.meterLevelsRight.load() / right, std::exp (-1.0f), 1.0e-4f) << "os " << c.os;
    }
}

TEST (DynamicsChain, CrosstalkOneMakesBothChannelsTheMonoSumAfterTheTapeStage)
{
    GuipluginAudioProcessor processor;
    setPlain (processor, ParameterIds::crosstalkKnob, 1.0f);
    processor.prepareToPlay (sampleRate, blockLength);

    juce::MidiBuffer midi;

    // The first block ramps from the mixer's starting amount of 0; the later ones are fully mono.
    for (int b = 0; b < 4; ++b)
    {
        auto buffer = corvalin::test::noiseBuffer (2, blockLength, 0.5f, (unsigned) b + 1);
        const auto inputDiffers = buffer.getSample (0, 0) != buffer.getSample (1, 0);
        processor.processBlock (buffer, midi);

        if (b == 0)
            continue;

        ASSERT_TRUE (inputDiffers);
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1), sizeof (float) * blockLength), 0)
            << "block " << b;
        EXPECT_GT (buffer.getMagnitude (0, 0, blockLength), 0.0f) << "block " << b;
    }
}

namespace
{
/** Quiet sound after a stretch of input, in blocks of blockLength: the output RMS and the left
    meter over the last tenth of a second of one second of a -20 dBFS 300 Hz sine. */
struct Recovery
{
    double outputRms = 0.0;
    float meter = 0.0f;
    bool finite = true;
};

Recovery quietSecondAfter (GuipluginAudioProcessor& processor, const std::vector<juce::AudioBuffer<float>>& before)
{
    juce::MidiBuffer midi;
    Recovery result;

    for (auto buffer : before)
        processor.processBlock (buffer, midi);

    const int blocks = (int) sampleRate / blockLength;
    double sum = 0.0;
    long count = 0;

    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer (2, blockLength);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockLength; ++i)
            {
                const auto t = (b * blockLength + i) / sampleRate;
                buffer.setSample (c, i, 0.1f * (float) std::sin (2.0 * M_PI * 300.0 * t));
            }

        processor.processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockLength; ++i)
            {
                const auto x = (double) buffer.getSample (c, i);
                result.finite = result.finite && std::isfinite (x);

                if (b >= blocks - blocks / 10)
                {
                    sum += x * x;
                    ++count;
                }
            }
    }

    result.outputRms = std::sqrt (sum / (double) count);
    result.meter = processor.meterLevelsLeft.load();
    return result;
}
} // namespace

// One finite sample near the top of the float range overflows to infinity inside the compressor,
// and a block from an upstream plug-in may grow from 1e30 towards infinity: neither may leave the
// compressor's envelope or the meters' followers stuck at NaN.
TEST (DynamicsChain, HugeFiniteInputWithTheCompressorOnLeavesSoundAndMovingMetersWithinASecond)
{
    juce::AudioBuffer<float> single (2, blockLength), growing (2, blockLength);
    single.clear();

    for (int c = 0; c < 2; ++c)
    {
        single.setSample (c, 100, 3.0e38f);

        for (int i = 0; i < blockLength; ++i)
            growing.setSample (c, i, 1.0e30f * std::pow (1.05f, (float) i)); // infinite from sample 400 on
    }

    const struct { const char* name; const juce::AudioBuffer<float>* hit; } cases[] = {
        { "one sample of 3e38", &single }, { "a block growing from 1e30", &growing } };

    for (const auto& c : cases)
    {
        for (const int os : { 0 })
        {
            GuipluginAudioProcessor hit, fresh;

            for (auto* processor : { &hit, &fresh })
            {
                setPlain (*processor, ParameterIds::compKnob, 5.0f);
                setPlain (*processor, ParameterIds::os, (float) os);
                corvalin::test::prepareLikeAHost (*processor, sampleRate, blockLength);
            }

            const auto noise = corvalin::test::noiseBuffer (2, blockLength, 0.25f, 3);
            const auto after = quietSecondAfter (hit, { noise, *c.hit, noise });
            const auto expected = quietSecondAfter (fresh, { noise, noise, noise });
            const auto db = [] (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-30)); };

            std::printf ("  %-26s os %d: output %7.2f dB (fresh %7.2f), meter %7.2f dB (fresh %7.2f)\n", c.name, os,
                         db (after.outputRms), db (expected.outputRms), db (after.meter), db (expected.meter));

            EXPECT_TRUE (after.finite) << c.name << ", os " << os;
            EXPECT_NEAR (db (after.outputRms), db (expected.outputRms), 1.0) << c.name << ", os " << os;
            EXPECT_NEAR (db (after.meter), db (expected.meter), 1.0) << c.name << ", os " << os;
        }
    }
}
