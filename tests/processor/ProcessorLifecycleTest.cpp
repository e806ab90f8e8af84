/*
 * Checks how the processor behaves towards its host outside the sound itself: accepted channel
 * layouts, reported latency, fixed answers to queries, and the effect of preparing and releasing.
 * Blocks are compared bit for bit to tell a processor that is ready from one that must pass audio
 * through untouched. The last test fixes the location of the preset folder, which needs no
 * instance.
 */
#include "tests/support/ProcessorHelpers.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

using namespace corvalin::test;

namespace
{
using Set = juce::AudioChannelSet;

// Builds a layout with exactly one input and one output bus, the shape that the cases below vary.
juce::AudioProcessor::BusesLayout layoutOf (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

} // namespace

TEST (ProcessorLifecycle, AcceptsOnlyMonoToMonoAndStereoToStereo)
{
    GuipluginAudioProcessor processor;
    // Equal channel sets are not enough, as the 5.1 and three-channel rows show, and a disabled
    // side is refused whichever side it is.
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
    // Oversampling is off by default, so there is no filter delay to report.
    EXPECT_EQ (processor.getLatencySamples(), 0);

    setPlain (processor, ParameterIds::os, 3.0f);
    // Prepared again after the change, so the latency read below belongs to the new factor.
    processor.prepareToPlay (48000.0, 512);

    // A reference built independently of the processor: two channels and an exponent of 3, so 2 to
    // the power 3 = 8 times. The last argument leaves the latency fractional instead of rounding
    // it up to whole samples.
    juce::dsp::Oversampling<float> eightTimes (2, 3, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                               false);
    eightTimes.initProcessing (512);
    const auto fractional = eightTimes.getLatencyInSamples();
    // Makes sure the next comparison means something; a latency below one sample would truncate to
    // 0 and match a processor that reports none.
    EXPECT_GT (fractional, 1.0f);
    // The host is told whole samples, with the fraction dropped: a delay of 4.7 would be reported
    // as 4.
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

    // With a single program, selecting another index must leave the current one at 0.
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Indices below and beyond the one program must also give an empty name.
    for (const int index : { -1, 0, 1, 5, 1000 })
        EXPECT_EQ (processor.getProgramName (index), juce::String()) << index;

    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getProgramName (0), juce::String());
}

TEST (ProcessorLifecycle, UnpreparedAndReleasedProcessorsLeaveBlocksBitIdentical)
{
    GuipluginAudioProcessor processor;
    juce::MidiBuffer midi;
    // Strong settings, so that any processing is bound to alter the noise and an unchanged block
    // can only mean that it was passed through.
    setPlain (processor, ParameterIds::biasKnob, 0.5f);
    setPlain (processor, ParameterIds::inputGainKnob, 12.0f);

    const auto input = noiseBuffer (2, 256);
    auto block = input;
    processor.processBlock (block, midi);
    EXPECT_TRUE (bitIdentical (block, input)) << "before the first preparation";

    processor.prepareToPlay (44100.0, 256);
    // Processing works in place, so each stage starts again from the untouched input.
    block = input;
    processor.processBlock (block, midi);
    // The control for the other two checks: the same settings do change the block once the
    // processor is prepared.
    EXPECT_FALSE (bitIdentical (block, input)) << "a prepared processor with gain and bias changes the block";

    processor.releaseResources();
    block = input;
    processor.processBlock (block, midi);
    EXPECT_TRUE (bitIdentical (block, input)) << "after releaseResources";
}

TEST (ProcessorLifecycle, PresetFolderLiesUnderTheDocumentsFolder)
{
    // Assembled from the platform's documents folder rather than a fixed path, so the test does
    // not depend on the user account it runs under.
    const auto expected = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
                              .getChildFile ("Quillmark")
                              .getChildFile ("Presets")
                              .getChildFile ("CorvalinPro");
    EXPECT_EQ (GuipluginAudioProcessor::getPresetFolder(), expected);
    EXPECT_TRUE (GuipluginAudioProcessor::getPresetFolder().getFullPathName().startsWith (
        juce::String (std::getenv ("HOME"))));
}
