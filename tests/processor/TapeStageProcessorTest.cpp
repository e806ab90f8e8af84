// The tape stage as the processor runs it. The impulse responses are in use once the processor
// has been prepared: the convolution's prepare() finishes any decoding its loader thread still
// has queued or in progress, so nothing here needs to wait for the background thread.

#include "dsp/TapeMachineModel.h"
#include "processor/ParameterIds.h"
#include "tests/support/ProcessorHelpers.h"

#include "tests/support/ReferenceHighPass.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvalin::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

juce::AudioBuffer<float> process (GuipluginAudioProcessor& processor, juce::AudioBuffer<float> buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    return buffer;
}


// The processor's two gain stages as JUCE runs them: standing at their targets from the first
// preparation on, with 20 ms ramps, the input gain's target and the output gain's two targets
// (its own, then the gain-locked one) set every block.
struct ReferenceGains
{
    explicit ReferenceGains (GuipluginAudioProcessor& processor)
    {
        const auto in = raw (processor, ParameterIds::inputGainKnob);
        const auto out = raw (processor, ParameterIds::outputGainKnob);
        input.setGainDecibels (in);
        output.setGainDecibels (raw (processor, ParameterIds::gainlockPower) != 0.0f ? out - in : out);

        for (auto* g : { &input, &output })
        {
            g->prepare ({ rate, (juce::uint32) blockSize, 2 });
            g->setRampDurationSeconds (0.02);
        }
    }

    void setTargets (GuipluginAudioProcessor& processor)
    {
        const auto in = raw (processor, ParameterIds::inputGainKnob);
        const auto out = raw (processor, ParameterIds::outputGainKnob);
        input.setGainDecibels (in);
        output.setGainDecibels (out);
        output.setGainDecibels (raw (processor, ParameterIds::gainlockPower) != 0.0f ? out - in : out);
    }

    static void apply (juce::dsp::Gain<float>& gain, juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        gain.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    juce::dsp::Gain<float> input, output;
};

void prepareModel (TapeMachineModel& model)
{
    model.setOversamplingIndex (0);
    model.setMode (2);
    model.prepare (rate, blockSize);
}

float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float worst = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return worst;
}

juce::AudioBuffer<float> toneBurst (int block)
{
    // Two tones and a little noise: enough level for the hysteresis to bend and enough
    // bandwidth for the impulse responses to show.
    auto buffer = noiseBuffer (2, blockSize, 0.05f, (unsigned) (100 + block));

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (block * blockSize + i) / rate;
            const auto x = 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                           + 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 3150.0 * t + channel);
            buffer.setSample (channel, i, buffer.getSample (channel, i) + (float) x);
        }

    return buffer;
}
} // namespace

TEST (TapeStageProcessor, DefaultsCrossfadeFromMachine0To6InTheFirstBlockThenRunMachine6)
{
    GuipluginAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);

    // With every parameter at its default the rest of the chain passes the signal, so the
    // output is output gain x bank (input gain x input), both gains within a few 1e-7 of 1:
    // machine A at 7.5 fading out and machine A at 15 fading in over the first block, then
    // machine A at 15 alone.
    TapeMachineModel machine0 (0, 0), machine6 (0, 1);
    prepareModel (machine0);
    prepareModel (machine6);
    ReferenceHighPass highPass (rate, blockSize);
    ReferenceGains gains (processor);

    for (int block = 0; block < 5; ++block)
    {
        const auto input = toneBurst (block);
        const auto output = process (processor, input);
        gains.setTargets (processor);

        auto reachingBank = input;
        ReferenceGains::apply (gains.input, reachingBank);
        auto fromNew = reachingBank;
        machine6.process (fromNew);
        auto expected = fromNew;

        if (block == 0)
        {
            auto fromOld = reachingBank;
            machine0.process (fromOld);
            EXPECT_GT (maxDifference (fromOld, fromNew), 0.05f) << "the two machines must differ for the test to mean anything";

            for (int channel = 0; channel < 2; ++channel)
            {
                float rising = 0.0f;

                for (int i = 0; i < blockSize; ++i)
                {
                    expected.setSample (channel, i, rising * fromNew.getSample (channel, i) + (1.0f - rising) * fromOld.getSample (channel, i));
                    rising += 1.0f / (float) blockSize;
                }
            }
        }

        highPass.process (expected);
        ReferenceGains::apply (gains.output, expected);
        EXPECT_LT (maxDifference (output, expected), 1e-5f) << "block " << block;
    }
}

TEST (TapeStageProcessor, EveryMachineColoursTheSignalDifferently)
{
    std::vector<juce::AudioBuffer<float>> outputs;

    for (int index = 0; index < 12; ++index)
    {
        GuipluginAudioProcessor processor;

        for (int type = 0; type < 6; ++type)
            setPlain (processor, ParameterIds::typeButtons[(size_t) type], type == index % 6 ? 1.0f : 0.0f);

        setPlain (processor, ParameterIds::speedPower, index / 6 == 1 ? 1.0f : 0.0f);
        processor.prepareToPlay (rate, blockSize);

        // The first block crossfades from machine 0; the next ones are the machine's own.
        juce::AudioBuffer<float> collected (2, 3 * blockSize);

        for (int block = 0; block < 4; ++block)
        {
            const auto output = process (processor, toneBurst (block));

            if (block > 0)
                for (int channel = 0; channel < 2; ++channel)
                    collected.copyFrom (channel, (block - 1) * blockSize, output, channel, 0, blockSize);
        }

        outputs.push_back (collected);
    }

    // Every pair differs by more than 5 % of the louder output's RMS (-26 dB); the closest
    // pair, machines 6 and 7, differs by about 11 %.
    for (size_t a = 0; a < outputs.size(); ++a)
        for (size_t b = a + 1; b < outputs.size(); ++b)
        {
            auto difference = outputs[a];

            for (int channel = 0; channel < 2; ++channel)
                difference.addFrom (channel, 0, outputs[b], channel, 0, difference.getNumSamples(), -1.0f);

            const auto level = std::max (outputs[a].getRMSLevel (0, 0, difference.getNumSamples()),
                                         outputs[b].getRMSLevel (0, 0, difference.getNumSamples()));
            const auto apart = difference.getRMSLevel (0, 0, difference.getNumSamples());
            EXPECT_GT (apart, 0.05f * level) << "machines " << a << " and " << b;
        }
}
