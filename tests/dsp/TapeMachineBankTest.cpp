/*
 * Runs a TapeMachineBank beside separately built TapeMachineModel objects on the same noise and
 * expects equal output once the models' result has passed a reference high-pass. The bank's index
 * for a machine is type + 6 * speed. A selection is acted on by the next process(), which fades
 * from the previous machine to the selected one over that single block. Models and filter keep
 * state between blocks, so a reference has to receive the same blocks, in the same order, as the
 * machine it stands beside.
 */
#include "dsp/TapeMachineBank.h"
#include "tests/support/TapeTestAccess.h"

#include "tests/support/ReferenceHighPass.h"

#include <gtest/gtest.h>

#include <cmath>

using BankAccess = TapeMachineBankTestAccess;
using ModelAccess = TapeMachineModelTestAccess;

using corvalin::test::ReferenceHighPass;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> noiseBlock (int numChannels, int numSamples, juce::int64 seed)
{
    // The seed fixes the noise, so a failure repeats exactly. Samples lie between -0.5 and 0.5.
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

// Must use the same index, mode, rate and block size as prepared(), or the bank and the reference
// models would differ for reasons that have nothing to do with the bank.
void configure (TapeMachineBank& bank, int blockSize)
{
    bank.setOversamplingIndex (0);
    bank.setModelMode (2);
    bank.prepare (rate, blockSize);
}

// Sets up the caller's model in place and returns that same object.
TapeMachineModel& prepared (TapeMachineModel& model, int blockSize)
{
    model.setOversamplingIndex (0);
    model.setMode (2);
    model.prepare (rate, blockSize);
    return model;
}


void expectBuffersNear (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, float tolerance)
{
    // A fatal failure here leaves only this helper, before channels that one buffer lacks are
    // read; the calling test goes on.
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());

    for (int channel = 0; channel < actual.getNumChannels(); ++channel)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            EXPECT_NEAR (actual.getSample (channel, i), expected.getSample (channel, i), tolerance) << "channel " << channel << " sample " << i;
}

// Compares exactly, without a tolerance: two models that processed the same blocks went through
// the same arithmetic, so one block more or less shows up here.
void expectSameState (TapeMachineModel& a, TapeMachineModel& b)
{
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (ModelAccess::hysteresis (a, channel).M_n1, ModelAccess::hysteresis (b, channel).M_n1);
        EXPECT_EQ (ModelAccess::hysteresis (a, channel).H_n1, ModelAccess::hysteresis (b, channel).H_n1);
        EXPECT_EQ (ModelAccess::hysteresis (a, channel).H_d_n1, ModelAccess::hysteresis (b, channel).H_d_n1);
    }
}
} // namespace

TEST (TapeMachineBank, CrossfadeWeightsRampOverOneBlock)
{
    // Four samples make the weights exact quarters.
    constexpr int n = 4;
    TapeMachineBank bank;
    configure (bank, n);

    TapeMachineModel oldModel (0, 0), newModel (1, 1);
    prepared (oldModel, n);
    prepared (newModel, n);
    // One filter serves both blocks, because its state has to run on from the faded block into the
    // next.
    ReferenceHighPass highPass (rate, n);

    bank.selectMachine (1, 1);
    EXPECT_EQ (BankAccess::selectedIndex (bank), 7);

    auto buffer = noiseBlock (2, n, 1);
    auto fromNew = buffer, fromOld = buffer;
    bank.process (buffer);
    newModel.process (fromNew);
    oldModel.process (fromOld);

    // The new machine's weight is i / n, so it ends the block at 0.75 and reaches 1 only with the
    // first sample of the next block. The two weights add up to 1 at each sample.
    const float newWeights[n] = { 0.0f, 0.25f, 0.5f, 0.75f };
    const float oldWeights[n] = { 1.0f, 0.75f, 0.5f, 0.25f };
    juce::AudioBuffer<float> expected (2, n);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < n; ++i)
            expected.setSample (channel, i, newWeights[i] * fromNew.getSample (channel, i) + oldWeights[i] * fromOld.getSample (channel, i));

    // The filter runs once, on the mix. Expected values are built from the unfiltered machine
    // outputs for that reason.
    highPass.process (expected);
    expectBuffersNear (buffer, expected, 1e-6f);
    EXPECT_EQ (BankAccess::previousIndex (bank), 7);

    // The next block comes from the new machine alone.
    auto next = noiseBlock (2, n, 2);
    auto nextExpected = next;
    bank.process (next);
    newModel.process (nextExpected);
    highPass.process (nextExpected);
    expectBuffersNear (next, nextExpected, 1e-6f);
}

TEST (TapeMachineBank, PairsOutsideTheTableLeaveTheSelection)
{
    TapeMachineBank bank;
    EXPECT_EQ (BankAccess::selectedIndex (bank), 0);

    bank.selectMachine (2, 1);
    EXPECT_EQ (BankAccess::selectedIndex (bank), 8);

    // Type and speed have to be checked separately: { 6, 0 } would give index 6, which is in the
    // table but belongs to type 0 at speed 1.
    for (auto [type, speed] : { std::pair { 6, 0 }, { -1, 0 }, { 0, 2 }, { 0, -1 } })
    {
        bank.selectMachine (type, speed);
        EXPECT_EQ (BankAccess::selectedIndex (bank), 8) << type << ", " << speed;
    }

    bank.selectMachine (5, 1);
    EXPECT_EQ (BankAccess::selectedIndex (bank), 11);
}

TEST (TapeMachineBank, SelectingAwayAndBackBeforeTheNextBlockDoesNotCrossfade)
{
    constexpr int n = 256;
    TapeMachineBank bank;
    configure (bank, n);

    TapeMachineModel alone (0, 0);
    prepared (alone, n);
    ReferenceHighPass highPass (rate, n);

    for (int block = 0; block < 2; ++block)
    {
        // Block 0 runs on machine 0 first, so that the bank has a previous machine to which the
        // selection can return.
        if (block == 1)
        {
            bank.selectMachine (3, 0);
            bank.selectMachine (0, 0);
        }

        auto buffer = noiseBlock (2, n, 10 + block);
        auto expected = buffer;
        bank.process (buffer);
        alone.process (expected);
        highPass.process (expected);
        expectBuffersNear (buffer, expected, 1e-6f);
    }

    // Noise would have moved this value, so 0 shows that machine 3 was never run.
    EXPECT_EQ (ModelAccess::hysteresis (BankAccess::model (bank, 3), 0).H_n1, 0.0);
}

TEST (TapeMachineBank, ReturningMachineContinuesFromItsState)
{
    constexpr int n = 128;
    TapeMachineBank bank;
    configure (bank, n);

    TapeMachineModel machine0 (0, 0), machine7 (1, 1);
    prepared (machine0, n);
    prepared (machine7, n);

    // Blocks 0 and 1 reach machine 0 (block 1 as the machine being left), blocks 1 and 2
    // machine 7, blocks 3 and 4 machine 0 again (block 3 as the machine taking over); block 3
    // reaches machine 7 too, as the machine being left.
    const int selection[] = { 0, 7, 7, 0, 0 };

    for (int block = 0; block < 5; ++block)
    {
        // Splits the index back into its pair: 7 % 6 = 1 is the type and 7 / 6 = 1 the speed.
        bank.selectMachine (selection[block] % 6, selection[block] / 6);
        auto buffer = noiseBlock (2, n, 20 + block);
        auto copy = buffer;

        // Processing works in place, so each reference gets a fresh copy of the input. Machine 0
        // sits out only block 2, the one block where it is neither selected nor being left.
        if (block != 2)
            machine0.process (copy);

        copy = buffer;

        if (block >= 1 && block <= 3)
            machine7.process (copy);

        bank.process (buffer);
    }

    // The references skipped the blocks in which their machine was idle. Equal state therefore
    // means that an idle machine in the bank is frozen, neither advanced nor cleared when it
    // returns.
    expectSameState (BankAccess::model (bank, 0), machine0);
    expectSameState (BankAccess::model (bank, 7), machine7);
}

TEST (TapeMachineBank, PreparationWithinABlockTakesTheSelectionOfThatMoment)
{
    constexpr int n = 64;
    TapeMachineBank bank;
    configure (bank, n);

    bank.selectMachine (2, 0);
    // Preparing takes machine 2 as the previous one too, so the change from 0 to 2 causes no fade.
    bank.prepare (rate, n);
    EXPECT_EQ (BankAccess::previousIndex (bank), 2);

    // Selected after the preparation in the same block: still a crossfade, starting from machine 2.
    bank.selectMachine (4, 1);

    TapeMachineModel machine2 (2, 0);
    prepared (machine2, n);
    ReferenceHighPass highPass (rate, n);

    auto buffer = noiseBlock (2, n, 30);
    auto fromOld = buffer;
    bank.process (buffer);
    machine2.process (fromOld);
    highPass.process (fromOld);

    EXPECT_EQ (BankAccess::previousIndex (bank), 10);

    // At sample 0 the new machine's weight is 0, so the output is machine 2 alone. At the last
    // sample the weight is 63/64, and the output must have moved away from machine 2.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_NEAR (buffer.getSample (channel, 0), fromOld.getSample (channel, 0), 1e-6f);

    EXPECT_GT (std::abs (buffer.getSample (0, n - 1) - fromOld.getSample (0, n - 1)), 1e-4f);
}

TEST (TapeMachineBank, ChannelsBeyondTheSecondAreLeftAloneDuringASwitch)
{
    constexpr int n = 64;
    TapeMachineBank wide, stereo;
    configure (wide, n);
    configure (stereo, n);
    // Both banks leave machine 0 here, so the block below is a crossfade in each.
    wide.selectMachine (4, 0);
    stereo.selectMachine (4, 0);

    auto buffer = noiseBlock (3, n, 40);
    const auto original = buffer;
    juce::AudioBuffer<float> pair (2, n);

    for (int channel = 0; channel < 2; ++channel)
        pair.copyFrom (channel, 0, buffer, channel, 0, n);

    // The stereo bank shows what the first two channels should hold, so the third must neither
    // change nor influence them.
    wide.process (buffer);
    stereo.process (pair);

    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (buffer.getSample (2, i), original.getSample (2, i));
        ASSERT_EQ (buffer.getSample (0, i), pair.getSample (0, i));
        ASSERT_EQ (buffer.getSample (1, i), pair.getSample (1, i));
    }
}

TEST (TapeMachineBank, EveryModelUsesItsResponseAsSoonAsTheBankIsPrepared)
{
    // Every bank shares one loader thread; preparing the bank right after building it must still
    // leave each model with its own response. At a file's own rate it is not resampled, so its
    // length is the frames the machine table reads; every other response is longer than the
    // one-sample impulse a convolution starts with.
    struct Case
    {
        double rate;
        int index, frames;
    };

    const Case exact[] = { { 44100.0, 2, 2 }, { 44100.0, 8, 2 }, { 44100.0, 4, 2 },  { 44100.0, 10, 2 },
                           { 96000.0, 5, 10 }, { 96000.0, 11, 10 }, { 96000.0, 0, 1024 } };

    for (const auto otherRate : { 44100.0, 96000.0 })
    {
        TapeMachineBank bank;
        // No block is processed and nothing waits before the sizes are read, so prepare() itself
        // has to have put the responses in place.
        bank.prepare (otherRate, 256);

        for (int index = 0; index < TapeMachineBank::numMachines; ++index)
            EXPECT_GT (ModelAccess::currentIRSize (BankAccess::model (bank, index)), 1)
                << otherRate << " Hz, model " << index;

        for (const auto& c : exact)
        {
            // A row holds only at its own rate; at the other one the response is resampled and its
            // length differs.
            if (c.rate != otherRate)
                continue;

            EXPECT_EQ (ModelAccess::currentIRSize (BankAccess::model (bank, c.index)), c.frames)
                << otherRate << " Hz, model " << c.index;
        }
    }
}
