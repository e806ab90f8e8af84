/*
 * Follows a single TapeMachineModel from its table row to its output: the settings for a type and
 * speed, the loaded impulse response, the rate of the hysteresis instances, and the treatment of
 * bad samples and results. The access class reaches into the model, so tests can read hysteresis
 * state or plant values in it. A model is prepared before it processes, while the oversampling
 * index may be set before or after preparing. Where two models are compared, both are set up alike
 * and fed block by block in step, since their state carries over.
 */
#include "dsp/TapeMachineModel.h"
#include "tests/support/TapeTestAccess.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

using Access = TapeMachineModelTestAccess;
using Stereo = juce::dsp::Convolution::Stereo;
using Trim = juce::dsp::Convolution::Trim;
using Normalise = juce::dsp::Convolution::Normalise;

namespace
{
// startSample keeps the phase running across blocks: a caller passing block * blockSize gets one
// unbroken sine. Each channel is shifted by 0.3 radians, so channels differ and a mix-up between
// them would show.
void fillSine (juce::AudioBuffer<float>& buffer, int startSample, double frequency, double rate, float level)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i,
                              level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (startSample + i) / rate
                                                        + 0.3 * channel));
}

double rms (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getRMSLevel (channel, 0, buffer.getNumSamples());
}

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;

    return true;
}
} // namespace

TEST (TapeMachineModel, MachineTableRowsAndResources)
{
    // A null resource marks a pair outside the table, for which no impulse response is expected.
    struct Row
    {
        int type, speed;
        const char* resource;
        Stereo stereo;
        Trim trim;
        size_t maxLength;
        Normalise normalise;
        float preGain, postGain, drive, width, sat;
    };

    // The last three rows lie just outside the table: type 6, type -1 and speed 2. They get
    // neutral settings, with gains of 1 and the three hysteresis parameters at 0.5.
    const Row rows[] = {
        { 0, 0, "typeA_75_ir_wav", Stereo::yes, Trim::no, 0, Normalise::no, 0.18f, 3.9f, 0.82f, 0.8f, 0.7f },
        { 0, 1, "typeA_15_ir_wav", Stereo::yes, Trim::yes, 0, Normalise::yes, 0.9f, 17.0f, 0.3f, 0.2f, 0.2f },
        { 1, 0, "studerA812_gain4_2_wav", Stereo::no, Trim::yes, 0, Normalise::yes, 1.8f, 8.0f, 0.3f, 0.1f, 0.2f },
        { 1, 1, "studerA812_gain1_2_wav", Stereo::no, Trim::yes, 0, Normalise::no, 1.5f, 3.8f, 0.3f, 0.65f, 0.2f },
        { 2, 0, "Studer_A80_IR_7_5_wav", Stereo::yes, Trim::yes, 2, Normalise::yes, 4.5f, 5.5f, 0.2f, 0.8f, 0.5f },
        { 2, 1, "Studer_A80_IR_15a_wav", Stereo::no, Trim::yes, 2, Normalise::yes, 1.5f, 15.0f, 0.2f, 0.1f, 0.3f },
        { 3, 0, "Teac_3_34_ips_2_wav", Stereo::yes, Trim::yes, 0, Normalise::yes, 1.5f, 7.0f, 0.3f, 0.9f, 0.2f },
        { 3, 1, "Teac_7_12_ips_2_wav", Stereo::yes, Trim::yes, 0, Normalise::yes, 1.5f, 6.0f, 0.3f, 0.1f, 0.2f },
        { 4, 0, "telefunken_m20_6_dc_96_wav", Stereo::no, Trim::yes, 2, Normalise::yes, 1.5f, 8.0f, 0.5f, 0.8f, 0.5f },
        { 4, 1, "telefunken_m20_6_dc_96_30ips_wav", Stereo::no, Trim::yes, 2, Normalise::yes, 1.5f, 3.5f, 0.9f, 0.3f, 0.3f },
        { 5, 0, "B77_7_5__96_wav", Stereo::yes, Trim::no, 10, Normalise::yes, 3.0f, 3.5f, 0.3f, 0.8f, 0.5f },
        { 5, 1, "B77_3_75_96_wav", Stereo::yes, Trim::yes, 10, Normalise::yes, 1.5f, 4.0f, 0.6f, 0.5f, 0.2f },
        { 6, 0, nullptr, Stereo::no, Trim::no, 0, Normalise::no, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f },
        { -1, 0, nullptr, Stereo::no, Trim::no, 0, Normalise::no, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f },
        { 0, 2, nullptr, Stereo::no, Trim::no, 0, Normalise::no, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (testing::Message() << "type " << row.type << " speed " << row.speed);
        const auto s = TapeMachineModel::getMachineSettings (row.type, row.speed);

        if (row.resource != nullptr)
        {
            int bytes = 0;
            const auto* data = BinaryData::getNamedResource (row.resource, bytes);
            // Stops at a name the binary data does not hold, since a null here could otherwise
            // match a null in the settings.
            ASSERT_NE (data, nullptr);
            // Comparing addresses is enough: the settings must point at the embedded data itself.
            EXPECT_EQ (s.impulseResponse, data);
            EXPECT_EQ (s.impulseResponseBytes, bytes);
        }
        else
        {
            EXPECT_EQ (s.impulseResponse, nullptr);
        }

        EXPECT_EQ (s.stereo, row.stereo);
        EXPECT_EQ (s.trim, row.trim);
        EXPECT_EQ (s.maxLength, row.maxLength);
        EXPECT_EQ (s.normalise, row.normalise);
        // The gains and parameters are literals on both sides, so exact comparison of floats is
        // right here.
        EXPECT_EQ (s.preGain, row.preGain);
        EXPECT_EQ (s.postGain, row.postGain);
        EXPECT_EQ (s.drive, row.drive);
        EXPECT_EQ (s.width, row.width);
        EXPECT_EQ (s.sat, row.sat);
    }

    // The constructor has to pick the row for its own pair, here type 2 at speed 1, without a
    // prepare().
    TapeMachineModel model (2, 1);
    EXPECT_EQ (Access::preGain (model), 1.5f);
    EXPECT_EQ (Access::postGain (model), 15.0f);
}

TEST (TapeMachineModel, ShortResponsesLoadOnlyTheirFirstFrames)
{
    // At each file's own rate the response is not resampled, so its length is the frames read.
    // prepare() finishes any decoding the loader thread has not done yet.
    struct Case
    {
        int type, speed;
        double fileRate;
        int frames;
    };

    // The counts of 2 and 10 equal the maxLength of those rows in the table above. The last row
    // has a maxLength of 0, which sets no limit, and reads 1024 frames.
    const Case cases[] = { { 2, 0, 44100.0, 2 }, { 2, 1, 44100.0, 2 }, { 4, 0, 44100.0, 2 },
                           { 4, 1, 44100.0, 2 }, { 5, 0, 96000.0, 10 }, { 5, 1, 96000.0, 10 },
                           { 0, 0, 96000.0, 1024 } };

    for (const auto& c : cases)
    {
        TapeMachineModel model (c.type, c.speed);
        // The rate has to match the file's, because resampling would change the length being
        // checked.
        model.prepare (c.fileRate, 256);
        EXPECT_EQ (Access::currentIRSize (model), c.frames) << "type " << c.type << " speed " << c.speed;
    }
}

TEST (TapeMachineModel, OversamplingIndexAlreadyAppliedChangesNothing)
{
    TapeMachineModel model (0, 0);

    // The first call with 0 is a no-op: the hysteresis keeps its own 48000 Hz, not 44100.
    model.setOversamplingIndex (0);
    EXPECT_EQ (Access::hysteresis (model, 0).T, 1.0 / 48000.0);
    EXPECT_EQ (Access::oversamplingRatio (model), 1);

    // An index set before preparing takes full effect in prepare(): index 2 means a ratio of 4, so
    // the instances run at 4 x 44100 Hz.
    model.setOversamplingIndex (2);
    model.prepare (44100.0, 64);
    EXPECT_EQ (Access::hysteresis (model, 1).T, 1.0 / (4.0 * 44100.0));

    // Plants a rate the model would not choose. Had the repeated index been applied again, it
    // would have overwritten 1/1000 with 1/176400.
    Access::hysteresis (model, 1).setSampleRate (1000.0);
    model.setOversamplingIndex (2);
    EXPECT_EQ (Access::hysteresis (model, 1).T, 1.0 / 1000.0);
}

TEST (TapeMachineModel, PrepareAppliesIndexAndLaterIndexUsesSinglePrecisionRate)
{
    // preparedT belongs to index 3, a ratio of 8, and laterT to index 1, a ratio of 2. At 48000 Hz
    // these are 384000 Hz and 96000 Hz.
    struct Case
    {
        double hostRate;
        double preparedT;
        double laterT;
    };

    // 44100.3 Hz is not a float: the later rate is 2 x 44100.3f, not 2 x 44100.3.
    const Case cases[] = {
        { 48000.0, 1.0 / 384000.0, 1.0 / 96000.0 },
        { 44100.3, 1.0 / (8.0 * 44100.3), 1.0 / (double) (2.0f * 44100.3f) },
    };

    for (const auto& c : cases)
    {
        TapeMachineModel model (3, 1);
        model.setOversamplingIndex (3);
        model.prepare (c.hostRate, 64);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (Access::hysteresis (model, channel).T, c.preparedT) << c.hostRate;

        // A changed index reaches both instances at once, without another prepare().
        model.setOversamplingIndex (1);
        EXPECT_EQ (Access::appliedOversamplingIndex (model), 1);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (Access::hysteresis (model, channel).T, c.laterT) << c.hostRate;
    }

    // Guards the test itself: if both formulas gave the same double, the 44100.3 Hz row could not
    // tell which one the model uses.
    EXPECT_NE (1.0 / (double) (2.0f * 44100.3f), 1.0 / (2.0 * 44100.3));
}

TEST (TapeMachineModel, NaNAndResultsBeyondTheLimitOnEitherSideBecomeZero)
{
    struct Case
    {
        double result;
        double kept;
    };

    // The limit itself is allowed: 20.0 and -20.0 are kept, while 20.5 and -25.0 become 0. NaN
    // needs its own row because it compares false with any limit.
    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { std::numeric_limits<double>::infinity(), 0.0 },
        { 20.5, 0.0 },
        { 20.0, 20.0 },
        { -20.0, -20.0 },
        { -25.0, 0.0 },
        { -std::numeric_limits<double>::infinity(), 0.0 },
    };

    for (const auto& c : cases)
    {
        TapeMachineModel model (0, 0);
        // Preparing comes before the state is planted, so that it cannot disturb the planted
        // value.
        model.prepare (48000.0, 4);

        // A fresh instance has no Newton steps yet, so its solver hands back M_n1: the result under test.
        auto& h = Access::hysteresis (model, 0);
        // h is a reference, so this replaces the instance inside the model, and the checks below
        // read what process() left there.
        h = Hysteresis();
        h.M_n1 = c.result;

        // One channel and one sample at a ratio of 1 make the solver run once, so the state
        // afterwards stems from the planted result alone.
        juce::AudioBuffer<float> buffer (1, 1);
        buffer.clear();
        model.process (buffer);

        EXPECT_EQ (h.M_n1, c.kept) << c.result;
        // Output and state have to agree: the sample is 0 exactly when the result was dropped, so
        // a bad value is not merely kept out of one of them.
        EXPECT_EQ (buffer.getSample (0, 0) == 0.0f, c.kept == 0.0) << c.result;
        EXPECT_TRUE (std::isfinite (buffer.getSample (0, 0))) << c.result;
    }
}

TEST (TapeMachineModel, MonoBufferLeavesSecondInstanceUntouched)
{
    TapeMachineModel model (1, 0);
    model.prepare (48000.0, 256);

    auto& second = Access::hysteresis (model, 1);
    // Three different values other than 0, so that a reset, a processed sample or a swap of fields
    // would each be noticed.
    second.M_n1 = 0.125;
    second.H_n1 = -0.25;
    second.H_d_n1 = 99.0;

    juce::AudioBuffer<float> buffer (1, 256);
    fillSine (buffer, 0, 440.0, 48000.0, 0.5f);
    model.process (buffer);

    // Shows that the block really ran through the first instance; otherwise an idle model would
    // pass too.
    EXPECT_NE (Access::hysteresis (model, 0).H_n1, 0.0);
    EXPECT_EQ (second.M_n1, 0.125);
    EXPECT_EQ (second.H_n1, -0.25);
    EXPECT_EQ (second.H_d_n1, 99.0);
    EXPECT_GT (rms (buffer, 0), 0.0);
}

TEST (TapeMachineModel, ChannelsBeyondTheSecondAreLeftAlone)
{
    // Index 0 runs at the host rate and index 2 at four times that rate, so the extra channels are
    // checked both without and with oversampling.
    for (int index : { 0, 2 })
    {
        TapeMachineModel model (3, 0), twin (3, 0);

        for (auto* m : { &model, &twin })
        {
            m->setOversamplingIndex (index);
            m->prepare (48000.0, 128);
        }

        juce::AudioBuffer<float> wide (4, 128), stereo (2, 128);
        fillSine (wide, 0, 1000.0, 48000.0, 0.3f);
        fillSine (stereo, 0, 1000.0, 48000.0, 0.3f);
        // Copied before processing, which overwrites the buffer in place.
        const juce::AudioBuffer<float> original (wide);

        // The twin sees only the first two channels. Exact equality shows that a wider buffer does
        // not alter how those are processed.
        model.process (wide);
        twin.process (stereo);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (wide.getSample (channel, i), stereo.getSample (channel, i)) << index;

        for (int channel = 2; channel < 4; ++channel)
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (wide.getSample (channel, i), original.getSample (channel, i)) << index;
    }
}

TEST (TapeMachineModel, RecoversWithinTheNextBlockAfterANonFiniteSample)
{
    struct Case
    {
        int oversamplingIndex;
        float badSample;
    };

    const Case cases[] = { { 0, std::numeric_limits<float>::quiet_NaN() },
                           { 0, std::numeric_limits<float>::infinity() },
                           { 2, std::numeric_limits<float>::quiet_NaN() },
                           { 3, -std::numeric_limits<float>::infinity() } };

    constexpr int blockSize = 512;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "index " << c.oversamplingIndex << ", sample " << c.badSample);
        TapeMachineModel faulty (0, 1), clean (0, 1);

        for (auto* m : { &faulty, &clean })
        {
            m->setOversamplingIndex (c.oversamplingIndex);
            m->prepare (48000.0, blockSize);
        }

        juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
        fillSine (a, 0, 220.0, 48000.0, 0.5f);
        fillSine (b, 0, 220.0, 48000.0, 0.5f);
        // Only channel 0 gets the bad sample. The clean model gets a 0 in the same place, so the
        // inputs differ in that one sample and both models see the same gap in the sine.
        a.setSample (0, 100, c.badSample);
        b.setSample (0, 100, 0.0f);
        // The output of the faulty block itself is not checked; recovery is measured from block 1
        // on.
        faulty.process (a);
        clean.process (b);

        // Then normal audio: within the next block the output is finite and at the clean level.
        for (int block = 1; block <= 3; ++block)
        {
            fillSine (a, block * blockSize, 220.0, 48000.0, 0.5f);
            fillSine (b, block * blockSize, 220.0, 48000.0, 0.5f);
            faulty.process (a);
            clean.process (b);

            // Checked first and fatal, because a level taken from a block with NaN in it would say
            // nothing.
            ASSERT_TRUE (allFinite (a)) << "block " << block;
            EXPECT_NEAR (rms (a, 0), rms (b, 0), 0.05 * rms (b, 0)) << "block " << block;
            // Two silent outputs would also agree in level, so the clean one has to carry a real
            // signal.
            EXPECT_GT (rms (b, 0), 0.01);
        }
    }
}

// At the defaults nothing bounds the field the machines see. A large step back to 0 sends the
// solver of machine B at speed 0 far below -20 (about -37 for a step from 50); kept in the state,
// that result would feed every later sample and the output would run away for good.
TEST (TapeMachineModel, AFieldStepThatSendsTheSolverBelowMinus20LeavesTheStateBounded)
{
    // Uses the table's parameters but bare instances instead of a model, so no input gain or
    // convolution comes between the step and the solver.
    const auto machine = TapeMachineModel::getMachineSettings (1, 0);
    std::array<Hysteresis, TapeMachineModel::maxChannels> instances;

    for (auto& h : instances)
    {
        h.setParameters (machine.drive, machine.width, machine.sat);
        h.setMode (2);
        h.setSampleRate (48000.0);
    }

    juce::AudioBuffer<float> buffer (1, 1024);

    // Samples 1 to 3 are at 50, and sample 4 drops to about 0.0016, which is the large step back.
    // The rest is a sine of amplitude 0.01.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, i >= 1 && i <= 3 ? 50.0f : 0.01f * (float) std::sin (2.0 * M_PI * 300.0 * i / 48000.0));

    // The block refers to the buffer's own memory, so the results are read from the buffer
    // afterwards.
    juce::dsp::AudioBlock<float> block (buffer);
    Access::runHysteresis (instances, block, 1);

    // A NaN fails this check as well, since it compares false with 20.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_LE (std::abs (buffer.getSample (0, i)), 20.0f) << "sample " << i;

    // The quiet field that follows is magnetised as a small signal again.
    EXPECT_LT (buffer.getMagnitude (0, 512, 512), 0.5f);
}
