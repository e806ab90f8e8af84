/*
 * Feeds noise through CrosstalkMixer and compares the output sample by sample with gains worked
 * out here independently. The model is that each channel keeps sqrt(1 - a) of itself and gains
 * sqrt(a) of half the sum of all channels, and that a changed amount ramps over the next block.
 * The first test runs scripted sequences of amounts and blocks, where the order matters because a
 * ramp starts from the last processed amount. The other two cover blocks longer than the prepared
 * length and preparation with length 0. Processing is in place, so an untouched copy of the input
 * is kept for the expected values.
 */
#include "dsp/CrosstalkMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace
{
constexpr int blockLength = 64;

// The same seed gives the same samples, and different seeds keep successive blocks distinct, so
// output left over from an earlier block would not pass as the current one.
juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, distribution (random));

    return buffer;
}

// The factor is 0.5 whatever the channel count: a mono signal comes out halved, and three channels
// give half their total, not their average.
float halfSum (const juce::AudioBuffer<float>& input, int sample)
{
    float sum = 0.0f;

    for (int c = 0; c < input.getNumChannels(); ++c)
        sum += input.getSample (c, sample);

    return 0.5f * sum;
}

/** A block's expected sample from the block's input, channel, sample index and length. */
using Expected = std::function<float (const juce::AudioBuffer<float>&, int, int, int)>;

/** Setting an amount, or processing a block of noise of the given length. */
struct Step
{
    enum Kind { setAmount, process } kind;
    // Holds the amount or the block length, depending on kind; the length is cast back to int when
    // the step runs.
    float value;
};

Step amount (float a) { return { Step::setAmount, a }; }
Step block (int samples = blockLength) { return { Step::process, (float) samples }; }

// Steady gains for the amount a. For a mono signal at 0.5 they add up to 0.7071 + 0.5 * 0.7071 =
// 1.0607, the factor one of the cases checks.
float plain (const juce::AudioBuffer<float>& in, int c, int j, float a)
{
    return in.getSample (c, j) * std::sqrt (1.0f - a) + halfSum (in, j) * std::sqrt (a);
}

/** Gains ramping over the block from the amount a0 to a1, sample j weighted by j / n. */
float ramped (const juce::AudioBuffer<float>& in, int c, int j, int n, float a0, float a1)
{
    // t stops short of 1: in a block of 64 the last sample has 63/64, so the target gains are
    // first met in full in the block after.
    const auto t = (float) j / (float) n;
    // The gains are interpolated, not the amount. Halfway from 0 to 1 both gains are 0.5, whereas
    // taking the roots of an amount of 0.5 would give 0.7071.
    const auto direct = std::sqrt (1.0f - a0) + t * (std::sqrt (1.0f - a1) - std::sqrt (1.0f - a0));
    const auto mono = std::sqrt (a0) + t * (std::sqrt (a1) - std::sqrt (a0));
    return in.getSample (c, j) * direct + halfSum (in, j) * mono;
}
} // namespace

TEST (CrosstalkMixer, BlendsEveryChannelWithTheMonoSumByEqualPowerGains)
{
    const struct
    {
        const char* name;
        int channels;
        std::vector<Step> steps; // the last block processed is the one checked
        Expected expected;
        // Zero for the amount 0 cases, which must return the input exactly; the others allow for
        // float rounding.
        float tolerance;
    } cases[] = {
        { "amount 0 in consecutive blocks leaves the buffer unchanged", 2, { amount (0.0f), block(), block() },
          [] (auto& in, int c, int j, int) { return in.getSample (c, j); }, 0.0f },
        { "the first block after construction at amount 0 has no ramp", 2, { block() },
          [] (auto& in, int c, int j, int) { return in.getSample (c, j); }, 0.0f },
        { "amount 1 in consecutive blocks makes both channels (L + R) / 2", 2, { amount (1.0f), block(), block() },
          [] (auto& in, int, int j, int) { return 0.5f * (in.getSample (0, j) + in.getSample (1, j)); }, 1.0e-6f },
        { "amount 1 halves a mono signal", 1, { amount (1.0f), block(), block() },
          [] (auto& in, int, int j, int) { return 0.5f * in.getSample (0, j); }, 1.0e-6f },
        { "amount 0.5 multiplies a mono signal by about 1.0607", 1, { amount (0.5f), block(), block() },
          [] (auto& in, int, int j, int) { return 1.0607f * in.getSample (0, j); }, 1.0e-4f },
        { "a change from 0 to 1 ramps over one block", 2, { amount (1.0f), block() },
          [] (auto& in, int c, int j, int n)
          {
              // From 0 to 1 the ramped gains reduce to 1 - t and t, because 0 and 1 are their own
              // square roots.
              const auto t = (float) j / (float) n;
              return in.getSample (c, j) * (1.0f - t) + 0.5f * (in.getSample (0, j) + in.getSample (1, j)) * t;
          },
          1.0e-5f },
        { "the block after the ramp is fully mono", 2, { amount (1.0f), block(), block() },
          [] (auto& in, int, int j, int) { return 0.5f * (in.getSample (0, j) + in.getSample (1, j)); }, 1.0e-6f },
        { "amounts set while no block runs ramp from the last processed amount", 2,
          { amount (0.5f), block(), block(), amount (1.0f), amount (0.25f), block() },
          [] (auto& in, int c, int j, int n) { return ramped (in, c, j, n, 0.5f, 0.25f); }, 1.0e-5f },
        { "a 0-sample block takes the new amount, so no ramp follows", 2, { amount (1.0f), block (0), block() },
          [] (auto& in, int, int j, int) { return 0.5f * (in.getSample (0, j) + in.getSample (1, j)); }, 1.0e-6f },
        { "three channels each blend with half the sum of all three", 3, { amount (0.5f), block(), block() },
          [] (auto& in, int c, int j, int) { return plain (in, c, j, 0.5f); }, 1.0e-6f },
    };

    for (const auto& c : cases)
    {
        // A new mixer for each case, so that its first ramp starts from amount 0 and not from
        // where the previous case ended.
        CrosstalkMixer mixer;
        mixer.prepare (44100.0, blockLength);

        juce::AudioBuffer<float> input;
        juce::AudioBuffer<float> output;
        unsigned seed = 1;

        for (const auto& step : c.steps)
        {
            if (step.kind == Step::setAmount)
            {
                mixer.setAmount (step.value);
                continue;
            }

            // Overwritten for each block, so after the loop input and output belong to the last
            // block, the one checked below.
            input = noise (c.channels, (int) step.value, seed++);
            output = input;
            mixer.process (output);
        }

        for (int channel = 0; channel < c.channels; ++channel)
            for (int j = 0; j < output.getNumSamples(); ++j)
                ASSERT_NEAR (output.getSample (channel, j), c.expected (input, channel, j, output.getNumSamples()),
                             c.tolerance)
                    << c.name << ": channel " << channel << ", sample " << j;
    }
}

TEST (CrosstalkMixer, BlockLongerThanThePreparedLengthIsMixedWhole)
{
    // 337 samples, more than five prepared lengths and not a multiple of 64, so a remainder is
    // covered too.
    constexpr int longBlock = 5 * blockLength + 17;

    CrosstalkMixer mixer;
    mixer.prepare (44100.0, blockLength);
    mixer.setAmount (0.75f);

    const auto first = noise (2, longBlock, 11);
    auto output = first;
    mixer.process (output);

    // The ramp has to span all 337 samples. At sample 64 the weight is 64 / 337, about 0.19; a
    // ramp restarted for each 64 samples would be back at 0 there.
    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < longBlock; ++j)
            ASSERT_NEAR (output.getSample (c, j), ramped (first, c, j, longBlock, 0.0f, 0.75f), 1.0e-5f)
                << "ramp over the whole block: channel " << c << ", sample " << j;

    const auto second = noise (2, longBlock, 12);
    output = second;
    mixer.process (output);

    for (int c = 0; c < 2; ++c)
        for (int j = 0; j < longBlock; ++j)
            ASSERT_NEAR (output.getSample (c, j), plain (second, c, j, 0.75f), 1.0e-6f)
                << "steady amount: channel " << c << ", sample " << j;
}

TEST (CrosstalkMixer, BlockAfterAnEmptyPreparationPassesAndKeepsItsRamp)
{
    CrosstalkMixer mixer;
    mixer.prepare (44100.0, 0);
    mixer.setAmount (1.0f);

    const auto input = noise (2, blockLength, 5);
    auto output = input;
    mixer.process (output);

    // Compared as bytes: after a preparation for 0 samples the block must come back unchanged, not
    // merely close.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (std::memcmp (output.getReadPointer (c), input.getReadPointer (c), sizeof (float) * blockLength), 0);

    // Preparing again must keep the amount set earlier and still ramp to it from 0. The buffer
    // still equals input, as just checked, so input serves for the expected ramp.
    mixer.prepare (44100.0, blockLength);
    mixer.process (output);

    for (int j = 0; j < blockLength; ++j)
        ASSERT_NEAR (output.getSample (0, j), ramped (input, 0, j, blockLength, 0.0f, 1.0f), 1.0e-5f) << j;
}
