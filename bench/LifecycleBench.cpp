// What a host does besides processing: creating and destroying instances (a plug-in scan), the
// first preparation, state save and restore, and the preset box over a full folder.

#include "bench/BenchSupport.h"
#include "processor/ParameterIds.h"
#include "presets/PresetBox.h"
#include "tests/support/GuipluginAudioProcessorTestAccess.h"
#include "tests/support/ProcessorHelpers.h"
#include "tests/support/TapeTestAccess.h"

#include <algorithm>
#include <numeric>
#include <memory>
#include <random>

using namespace corvalin::bench;

namespace
{
/** A processor with the same buses and parameter tree and nothing else, for the scan comparison. */
class BareProcessor : public juce::AudioProcessor
{
public:
    explicit BareProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          tree (*this, nullptr, "TapeMachine", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::AudioProcessorValueTreeState tree;
};

// The wall clock, since most of a lone instance's cost is the process's loader thread starting
// and stopping with it; the CPU time of the calling thread is reported beside it.
void BM_ProcessorCreateDestroy (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<GuipluginAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
        processor.reset();
    }
}

BENCHMARK (BM_ProcessorCreateDestroy)->Name ("Processor/CreateDestroy")->UseRealTime()->Unit (benchmark::kMillisecond);

/** The two halves apart: construction is mostly the models' oversampler designs on the calling
    thread, destruction mostly waiting for the loader thread, which a lone instance ends, to wake
    from its sleep. */
void BM_ProcessorCreate (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<GuipluginAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

void BM_ProcessorDestroy (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<GuipluginAudioProcessor>();
        state.ResumeTiming();

        processor.reset();
    }
}

BENCHMARK (BM_ProcessorCreate)->Name ("Processor/Create")->UseRealTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ProcessorDestroy)->Name ("Processor/Destroy")->UseRealTime()->Unit (benchmark::kMillisecond);

void BM_BareProcessorCreateDestroy (benchmark::State& state)
{
    // The same layout, made each time as the real constructor makes it.
    GuipluginAudioProcessor prototype;

    for (auto _ : state)
    {
        auto processor = std::make_unique<BareProcessor> (prototype.generateLayout());
        benchmark::DoNotOptimize (processor.get());
        processor.reset();
    }
}

BENCHMARK (BM_BareProcessorCreateDestroy)->Name ("BareProcessor/CreateDestroy")->UseRealTime()->Unit (benchmark::kMillisecond);

bool allResponsesInUse (GuipluginAudioProcessor& processor)
{
    auto& bank = GuipluginAudioProcessorTestAccess::tapeMachineBank (processor);

    for (int i = 0; i < TapeMachineBank::numMachines; ++i)
        if (TapeMachineModelTestAccess::currentIRSize (TapeMachineBankTestAccess::model (bank, i)) == 0)
            return false;

    return true;
}

/** From the start of construction until the host's first preparation returns: by then every
    model's convolution has decoded its response and uses it. */
void BM_ProcessorUntilResponsesInUse (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<GuipluginAudioProcessor>();
        corvalin::test::prepareLikeAHost (*processor, hostRate, 512);

        state.PauseTiming();

        if (! allResponsesInUse (*processor))
            state.SkipWithError ("an impulse response is not in use after the preparation");

        processor.reset();
        state.ResumeTiming();
    }
}

BENCHMARK (BM_ProcessorUntilResponsesInUse)
    ->Name ("Processor/CreateUntilResponsesInUse")
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

/** The first preparation alone, right after construction. */
void BM_ProcessorFirstPrepare (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<GuipluginAudioProcessor>();
        state.ResumeTiming();

        corvalin::test::prepareLikeAHost (*processor, hostRate, 512);

        state.PauseTiming();
        processor.reset();
        state.ResumeTiming();
    }
}

BENCHMARK (BM_ProcessorFirstPrepare)->Name ("Processor/FirstPrepare")->UseRealTime()->Unit (benchmark::kMillisecond);

/** A host activating the plug-in again with the rate and block size it already has. */
void BM_ProcessorPrepareAgain (benchmark::State& state)
{
    GuipluginAudioProcessor processor;
    corvalin::test::prepareLikeAHost (processor, hostRate, 512);

    for (auto _ : state)
        corvalin::test::prepareLikeAHost (processor, hostRate, 512);
}

BENCHMARK (BM_ProcessorPrepareAgain)->Name ("Processor/PrepareAgain")->Unit (benchmark::kMicrosecond);

void BM_GetStateInformation (benchmark::State& state)
{
    GuipluginAudioProcessor processor;

    for (auto _ : state)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
}

BENCHMARK (BM_GetStateInformation)->Name ("State/GetStateInformation")->Unit (benchmark::kMicrosecond);

void BM_SetStateInformation (benchmark::State& state)
{
    GuipluginAudioProcessor processor;
    corvalin::test::setPlain (processor, ParameterIds::biasKnob, 0.3f);
    const auto blob = corvalin::test::stateOf (processor);

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

BENCHMARK (BM_SetStateInformation)->Name ("State/SetStateInformation")->Unit (benchmark::kMicrosecond);

/** 1000 presets in the (temporary) preset folder, written in shuffled order. */
void BM_PresetBoxRefresh (benchmark::State& state)
{
    GuipluginAudioProcessor processor;
    const auto folder = processor.getPresetManager().getPresetFolder();
    const auto blob = corvalin::test::stateOf (processor);

    std::vector<int> numbers (1000);
    std::iota (numbers.begin(), numbers.end(), 0);
    std::shuffle (numbers.begin(), numbers.end(), std::mt19937 (3));

    for (const auto n : numbers)
        folder.getChildFile ("Preset " + juce::String (n).paddedLeft ('0', 4) + ".vtz").replaceWithData (blob.getData(), blob.getSize());

    {
        PresetBox box (processor.getPresetManager());

        if (box.getNumItems() != 1001)
            state.SkipWithError ("the preset folder does not hold 1000 presets and the Default");

        for (auto _ : state)
            box.refresh();
    }

    // The asynchronous change that clearing the box leaves pending goes with the box; the files go now.
    for (const auto n : numbers)
        folder.getChildFile ("Preset " + juce::String (n).paddedLeft ('0', 4) + ".vtz").deleteFile();
}

BENCHMARK (BM_PresetBoxRefresh)->Name ("PresetBox/Refresh1000")->Unit (benchmark::kMillisecond);
} // namespace
