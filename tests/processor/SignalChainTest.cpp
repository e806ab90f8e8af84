#include "tests/support/ProcessorHelpers.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvalin::test;

namespace
{
constexpr double sampleRate = 48000.0;

struct Rig
{
    explicit Rig (int channels = 2, int blockSize = 512)
    {
        EXPECT_TRUE (useChannels (processor, channels));
        prepareLikeAHost (processor, sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); }

    GuipluginAudioProcessor processor;
    juce::MidiBuffer midi;
};

juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);

    return buffer;
}

// What the meters show for a stream of samples: the peak envelope with its 0.1 s release, of
// the signal divided by 1.5, written out here independently of the follower class.
float naiveMeter (const float* samples, int count, double rate)
{
    const auto release = 1.0f - std::exp (-1.0f / ((float) rate * 0.1f));
    float envelope = 0.0f;

    for (int i = 0; i < count; ++i)
    {
        const auto a = std::abs (samples[i] / 1.5f);
        envelope = a > envelope ? a : envelope + (a - envelope) * release;
    }

    return envelope;
}
} // namespace

TEST (SignalChain, PowerOffLeavesBlocksBitIdenticalAndFreezesTheMeters)
{
    Rig rig;
    auto warmUp = noiseBuffer (2, 512, 0.5f, 3);
    rig.process (warmUp);

    const auto left = rig.processor.meterLevelsLeft.load();
    const auto right = rig.processor.meterLevelsRight.load();
    ASSERT_GT (left, 0.0f);

    setPlain (rig.processor, ParameterIds::powerPower, 0.0f);
    setPlain (rig.processor, ParameterIds::biasKnob, 0.4f);
    setPlain (rig.processor, ParameterIds::typeDbutton, 1.0f);

    for (unsigned seed = 10; seed < 14; ++seed)
    {
        const auto input = noiseBuffer (2, 512, 0.5f, seed);
        auto block = input;
        rig.process (block);
        EXPECT_TRUE (bitIdentical (block, input));
    }

    EXPECT_EQ (rig.processor.meterLevelsLeft.load(), left);
    EXPECT_EQ (rig.processor.meterLevelsRight.load(), right);
}

TEST (SignalChain, BiasSaturatesWithTheStatedSmallSignalGainAndLimit)
{
    const struct { float bias; float smallGain; float largeLimit; } cases[] = {
        { 0.1f, 1.0f, 0.0f }, // exactly 0.1 drives S to 1.0: no saturation at all
        { 0.10001f, 1.0030f, 1.5755f },
        { 0.25f, 1.0870f, 1.4848f },
        { 0.5f, 1.2331f, 1.3836f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bias);

        for (const float level : { 1.0e-4f, 1.0e4f })
        {
            if (level > 1.0f && c.largeLimit == 0.0f)
                continue;

            Rig rig;
            setPlain (rig.processor, ParameterIds::biasKnob, c.bias);
            auto block = constantBuffer (2, 256, level);
            rig.process (block);

            // The meter reads the saturated signal, divided by 1.5, before the tape stage.
            const auto saturated = rig.processor.meterLevelsLeft.load() * 1.5f;
            const auto expected = level < 1.0f ? c.smallGain * level : c.largeLimit;
            EXPECT_NEAR (saturated / expected, 1.0f, level < 1.0f ? 2.0e-4f : 3.0e-4f) << "level " << level;
        }
    }
}

TEST (SignalChain, FiltersAreSkippedAtTheirEndStopsAndRunJustInside)
{
    const struct { float lowPass, highPass; bool changed; } cases[] = {
        { 20000.0f, 20.0f, false },
        { 19990.0f, 20.0f, true },
        { 20000.0f, 21.0f, true },
    };

    const auto input = noiseBuffer (2, 2048, 0.5f, 7);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.lowPass) + " / " + juce::String (c.highPass));
        Rig rig (2, 2048);
        setPlain (rig.processor, ParameterIds::lpfKnob, c.lowPass);
        setPlain (rig.processor, ParameterIds::hpfKnob, c.highPass);
        setPlain (rig.processor, ParameterIds::inputGainKnob, 0.0f);

        auto block = input;
        rig.process (block);

        const auto expected = naiveMeter (input.getReadPointer (0), input.getNumSamples(), sampleRate);
        const auto deviation = std::abs (rig.processor.meterLevelsLeft.load() / expected - 1.0f);

        if (c.changed)
        {
            EXPECT_GT (deviation, 1.0e-3f);
        }
        else
        {
            EXPECT_LT (deviation, 1.0e-6f);
        }
    }
}

TEST (SignalChain, GainLockTakesTheInputGainBackThroughARestartingRamp)
{
    // Twin processors see the same input and differ only in gain lock, which acts on the last
    // stage, so the ratio of their outputs is the ratio of their output gains.
    constexpr int blockSize = 96; // a tenth of the 20 ms ramp at 48 kHz
    GuipluginAudioProcessor lockedProcessor, unlockedProcessor;

    // Both start settled at +6 dB in and 0 dB out; then gain lock goes on in one of them.
    for (auto* processor : { &lockedProcessor, &unlockedProcessor })
    {
        setPlain (*processor, ParameterIds::inputGainKnob, 6.0f);
        setPlain (*processor, ParameterIds::gainlockPower, 0.0f);
        prepareLikeAHost (*processor, sampleRate, blockSize);
    }

    setPlain (lockedProcessor, ParameterIds::gainlockPower, 1.0f);
    juce::MidiBuffer midi;

    const auto target = std::pow (10.0f, -0.3f);
    float previousDistance = 1.0f - target;

    for (int blockIndex = 0; blockIndex < 400; ++blockIndex)
    {
        const auto input = noiseBuffer (2, blockSize, 0.1f, (unsigned) blockIndex);
        auto a = input, b = input;
        lockedProcessor.processBlock (a, midi);
        unlockedProcessor.processBlock (b, midi);

        const auto last = blockSize - 1;
        ASSERT_GT (std::abs (b.getSample (0, last)), 0.0f);
        const auto gain = a.getSample (0, last) / b.getSample (0, last);
        const auto distance = gain - target;

        // Each block restarts the ramp, which then covers 96/960 of the distance left.
        if (blockIndex < 20)
        {
            EXPECT_NEAR (distance / previousDistance, 0.9f, 2.0e-3f) << "block " << blockIndex;
        }

        if (blockIndex == 399)
        {
            EXPECT_NEAR (gain, target, 1.0e-4f);
        }

        previousDistance = distance;
    }
}

TEST (SignalChain, PolarityFlipsOnStereoWhenTypeDEOrFIsOn)
{
    // Every stage is odd-symmetric from silence, so a flipped stereo channel comes out as the
    // negated output of the same machine on a mono layout, which never flips.
    struct Case
    {
        const char* name;
        std::vector<const char*> firstBlockOn;
        std::vector<const char*> typesOn;
        bool flipped;
    };

    const Case cases[] = {
        { "A", {}, { ParameterIds::typeAbutton }, false },
        { "A and D: D wins and flips", {}, { ParameterIds::typeAbutton, ParameterIds::typeDbutton }, true },
        { "B", {}, { ParameterIds::typeBbutton }, false },
        { "C", {}, { ParameterIds::typeCbutton }, false },
        { "E", {}, { ParameterIds::typeEbutton }, true },
        { "F", {}, { ParameterIds::typeFbutton }, true },
        { "none after D keeps machine D unflipped", { ParameterIds::typeDbutton }, {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig stereo (2, 256), mono (1, 256);

        auto select = [&] (const std::vector<const char*>& on)
        {
            for (auto* rig : { &stereo, &mono })
            {
                for (auto* type : ParameterIds::typeButtons)
                    setPlain (rig->processor, type, 0.0f);

                for (auto* type : on)
                    setPlain (rig->processor, type, 1.0f);
            }
        };

        if (! c.firstBlockOn.empty())
        {
            select (c.firstBlockOn);
            auto s = juce::AudioBuffer<float> (2, 256), m = juce::AudioBuffer<float> (1, 256);
            s.clear();
            m.clear();
            stereo.process (s);
            mono.process (m);
        }

        select (c.typesOn);

        for (unsigned blockIndex = 0; blockIndex < 8; ++blockIndex)
        {
            auto m = noiseBuffer (1, 256, 0.3f, 100 + blockIndex);
            juce::AudioBuffer<float> s (2, 256);
            s.copyFrom (0, 0, m, 0, 0, 256);
            s.copyFrom (1, 0, m, 0, 0, 256);

            stereo.process (s);
            mono.process (m);

            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR (s.getSample (0, i), (c.flipped ? -1.0f : 1.0f) * m.getSample (0, i), 1.0e-6f)
                    << "block " << blockIndex << " sample " << i;
        }
    }
}

TEST (SignalChain, OversamplingChangeTakesEffectWithinTheBlockAndCutsTheGainRamps)
{
    Rig rig (2, 64);
    setPlain (rig.processor, ParameterIds::inputGainKnob, 6.0f);

    auto first = constantBuffer (2, 64, 0.1f);
    rig.process (first);
    // 64 of the 960 ramp samples: the input gain is still close to 1.
    EXPECT_LT (rig.processor.meterLevelsLeft.load() * 1.5f, 0.11f);
    EXPECT_EQ (rig.processor.getLatencySamples(), 0);

    setPlain (rig.processor, ParameterIds::os, 1.0f);
    auto second = constantBuffer (2, 64, 0.1f);
    rig.process (second);

    juce::dsp::Oversampling<float> twice (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    twice.initProcessing (64);
    EXPECT_EQ (rig.processor.getLatencySamples(), (int) twice.getLatencyInSamples());

    // The re-preparation put the input gain at its +6 dB target at once.
    EXPECT_GT (rig.processor.meterLevelsLeft.load() * 1.5f, 0.19f);
}

TEST (SignalChain, ReprepareInsideABlockKeepsRoomForTheHostsLargestBlock)
{
    // Prepared by the host for 1024, "os" changed in a 64-sample block, then 1024-sample blocks again:
    // the outcome must match a processor prepared at that factor from the start.
    Rig changed (2, 1024);
    GuipluginAudioProcessor reference;
    setPlain (reference, ParameterIds::os, 3.0f);
    prepareLikeAHost (reference, sampleRate, 1024);
    juce::MidiBuffer midi;

    setPlain (changed.processor, ParameterIds::os, 3.0f);

    juce::AudioBuffer<float> small (2, 64);
    small.clear();
    auto smallReference = small;
    changed.process (small);
    reference.processBlock (smallReference, midi);

    for (unsigned blockIndex = 0; blockIndex < 4; ++blockIndex)
    {
        const auto input = noiseBuffer (2, 1024, 0.5f, blockIndex);
        auto a = input, b = input;
        changed.process (a);
        reference.processBlock (b, midi);
        EXPECT_TRUE (bitIdentical (a, b)) << "block " << blockIndex;
    }
}

// A host that breaks its own largest block size: prepared for 256, then given 1,024 and 4,096.
// The block runs in pieces of the prepared size, so the output is that of blocks of 256.
TEST (SignalChain, BlocksLongerThanPreparedGiveTheOutputOfPreparedSizeBlocks)
{
    constexpr int prepared = 256;
    const auto input = noiseBuffer (2, 3 * 4096, 0.5f, 9);

    for (const bool everyStage : { false, true })
    {
        for (const int longBlock : { 1024, 4096 })
        {
            juce::AudioBuffer<float> outputs[2];

            for (const int size : { prepared, longBlock })
            {
                GuipluginAudioProcessor processor;
                if (everyStage)
                    activateEveryStage (processor);
                setPlain (processor, ParameterIds::inputGainKnob, 12.0f);
                setPlain (processor, ParameterIds::os, 3.0f);
                prepareLikeAHost (processor, sampleRate, prepared);
                juce::MidiBuffer midi;

                auto& output = outputs[size == prepared ? 0 : 1];
                output.makeCopyOf (input);

                for (int start = 0; start < output.getNumSamples(); start += size)
                {
                    juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, size);
                    processor.processBlock (block, midi);
                }
            }

            EXPECT_TRUE (bitIdentical (outputs[0], outputs[1]))
                << "blocks of " << longBlock << (everyStage ? ", every stage" : ", defaults");
        }
    }
}
