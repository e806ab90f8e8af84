#include "processor/GuipluginAudioProcessor.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using Set = juce::AudioChannelSet;

juce::AudioProcessor::BusesLayout layoutOf (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

juce::AudioBuffer<float> noiseBuffer (int channels, int samples, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, distribution (random));

    return buffer;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

void setPlain (GuipluginAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
} // namespace

TEST (ProcessorLifecycle, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    GuipluginAudioProcessor processor;
    const struct { Set input, output; bool accepted; const char* name; } cases[] = {
        { Set::mono(), Set::mono(), true, "mono to mono" },
        { Set::stereo(), Set::stereo(), true, "stereo to stereo" },
        { Set::mono(), Set::stereo(), false, "mono to stereo" },
        { Set::stereo(), Set::mono(), false, "stereo to mono" },
        { Set::create5point1(), Set::create5point1(), false, "5.1 to 5.1" },
        { Set::createLCR(), Set::createLCR(), false, "three channels" },
        { Set::stereo(), Set::disabled(), false, "disabled output" },
        { Set::disabled(), Set::mono(), false, "no input, mono output" },
        { Set::disabled(), Set::stereo(), false, "no input, stereo output" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (layoutOf (c.input, c.output)), c.accepted) << c.name;
}

TEST (ProcessorLifecycle, ReportsTheOversamplersWholeLatency)
{
    GuipluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    EXPECT_EQ (processor.getLatencySamples(), 0);

    setPlain (processor, "os", 3.0f);
    processor.prepareToPlay (48000.0, 512);

    juce::dsp::Oversampling<float> eightTimes (2, 3, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                               false);
    eightTimes.initProcessing (512);
    const auto fractional = eightTimes.getLatencyInSamples();
    EXPECT_GT (fractional, 1.0f);
    EXPECT_EQ (processor.getLatencySamples(), (int) fractional);
}

TEST (ProcessorLifecycle, FixedAnswersToTheHostsQueries)
{
    GuipluginAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "CorvalinPro");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getNumPrograms(), 1);

    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    for (const int index : { -1, 0, 1, 5, 1000 })
        EXPECT_EQ (processor.getProgramName (index), juce::String()) << index;

    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getProgramName (0), juce::String());
}

TEST (ProcessorLifecycle, UnpreparedAndReleasedProcessorsLeaveBlocksBitIdentical)
{
    GuipluginAudioProcessor processor;
    juce::MidiBuffer midi;
    setPlain (processor, "biasKnob", 0.5f);
    setPlain (processor, "inputGainKnob", 12.0f);

    const auto input = noiseBuffer (2, 256);
    auto block = input;
    processor.processBlock (block, midi);
    EXPECT_TRUE (identical (block, input)) << "before the first preparation";

    processor.prepareToPlay (44100.0, 256);
    block = input;
    processor.processBlock (block, midi);
    EXPECT_FALSE (identical (block, input)) << "a prepared processor with gain and bias changes the block";

    processor.releaseResources();
    block = input;
    processor.processBlock (block, midi);
    EXPECT_TRUE (identical (block, input)) << "after releaseResources";
}

TEST (ProcessorLifecycle, PresetFolderLiesUnderTheDocumentsFolder)
{
    const auto expected = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                              .getChildFile ("Quillmark")
                              .getChildFile ("Presets")
                              .getChildFile ("CorvalinPro");
    EXPECT_EQ (GuipluginAudioProcessor::getPresetFolder(), expected);
    EXPECT_TRUE (GuipluginAudioProcessor::getPresetFolder().getFullPathName().startsWith (
        juce::String (std::getenv ("HOME"))));
}
