// The per-block chain as a host drives it, and the tape stage's own parts.

#include "bench/BenchSupport.h"
#include "processor/ParameterIds.h"
#include "tests/support/ProcessorHelpers.h"
#include "tests/support/TapeTestAccess.h"

using namespace corvalin::bench;

namespace
{

void selectType (GuipluginAudioProcessor& processor, int type)
{
    for (int t = 0; t < 6; ++t)
        corvalin::test::setPlain (processor, ParameterIds::typeButtons[(size_t) t], t == type ? 1.0f : 0.0f);
}

/** Noise through a prepared processor in blocks of `blockSize`, past the first blocks' crossfade
    and gain glides, one block per iteration. */
void playNoise (benchmark::State& state, GuipluginAudioProcessor& processor, int blockSize)
{
    BlockFeed feed (noise (2, (int) hostRate, 0.5f), blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < 64; ++i)
        processor.processBlock (feed.next(), midi);

    for (auto _ : state)
    {
        auto& block = feed.next();
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportRealTimeFactor (state, blockSize);
}

void runProcessBlock (benchmark::State& state, bool everyStage)
{
    const auto type = (int) state.range (0);
    const auto os = (int) state.range (1);
    const auto blockSize = (int) state.range (2);

    GuipluginAudioProcessor processor;

    if (everyStage)
    {
        corvalin::test::activateEveryStage (processor);
        selectType (processor, type);
    }

    corvalin::test::setPlain (processor, ParameterIds::os, (float) os);
    corvalin::test::prepareLikeAHost (processor, hostRate, blockSize);
    playNoise (state, processor, blockSize);
}

void BM_ProcessBlockDefaults (benchmark::State& state) { runProcessBlock (state, false); }
void BM_ProcessBlockEveryStage (benchmark::State& state) { runProcessBlock (state, true); }

// Registers each combination of four oversampling indices, numTypes types and two block sizes. One
// type gives 4 * 1 * 2 = 8 runs, six types give 48.
void processBlockArguments (benchmark::internal::Benchmark* b, int numTypes)
{
    b->ArgNames ({ "type", "os", "block" });

    for (int os = 0; os < 4; ++os)
        for (int type = 0; type < numTypes; ++type)
            for (const auto block : { 64, 512 })
                b->Args ({ type, os, block });
}

// One type is enough here, since this variant never selects one; more would repeat the same
// measurement.
BENCHMARK (BM_ProcessBlockDefaults)
    ->Name ("ProcessBlock/Defaults")
    ->Apply ([] (benchmark::internal::Benchmark* b) { processBlockArguments (b, 1); });

BENCHMARK (BM_ProcessBlockEveryStage)
    ->Name ("ProcessBlock/EveryStage")
    ->Apply ([] (benchmark::internal::Benchmark* b) { processBlockArguments (b, 6); });

/** Blocks from a host that prepared a larger largest block than it plays, as many hosts do (and
    Steinberg's validator, with 8192 and blocks of 64): what a sample costs should not grow with the
    size the host prepared for. Beside them, blocks of the prepared size. */
void BM_ProcessBlockOfAPreparedSize (benchmark::State& state)
{
    GuipluginAudioProcessor processor;
    corvalin::test::prepareLikeAHost (processor, hostRate, (int) state.range (0));
    playNoise (state, processor, (int) state.range (1));
}

BENCHMARK (BM_ProcessBlockOfAPreparedSize)
    ->Name ("ProcessBlock/DefaultsOfAPreparedSize")
    ->ArgNames ({ "prepared", "block" })
    ->Args ({ 512, 64 })
    ->Args ({ 2048, 64 })
    ->Args ({ 8192, 64 })
    ->Args ({ 8192, 512 })
    ->Args ({ 1024, 1024 })
    ->Args ({ 2048, 2048 })
    ->Args ({ 4096, 4096 });

/** A block in which "os" has changed: the processor prepares itself again on the audio thread,
    the tape-machine bank and its twelve models included. */
void BM_ProcessBlockOversamplingChange (benchmark::State& state)
{
    constexpr int blockSize = 512;

    GuipluginAudioProcessor processor;
    corvalin::test::activateEveryStage (processor);
    corvalin::test::prepareLikeAHost (processor, hostRate, blockSize);

    BlockFeed feed (noise (2, (int) hostRate, 0.5f), blockSize);
    juce::MidiBuffer midi;
    int os = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        os = os == 0 ? 3 : 0;
        corvalin::test::setPlain (processor, ParameterIds::os, (float) os);
        state.ResumeTiming();

        auto& block = feed.next();
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
}

BENCHMARK (BM_ProcessBlockOversamplingChange)->Name ("ProcessBlock/OversamplingChange")->Unit (benchmark::kMicrosecond);

/** One model, as the bank runs the selected one: machine A at speed 1, the default. */
void BM_TapeMachineModelProcess (benchmark::State& state)
{
    const auto os = (int) state.range (0);
    constexpr int blockSize = 512;

    TapeMachineModel model (0, 1);
    model.prepare (hostRate, blockSize);
    model.setOversamplingIndex (os);
    model.setMode (2);

    BlockFeed feed (noise (2, (int) hostRate, 0.5f), blockSize);

    for (auto _ : state)
    {
        auto& block = feed.next();
        model.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportRealTimeFactor (state, blockSize);
}

BENCHMARK (BM_TapeMachineModelProcess)->Name ("TapeMachineModel/Process")->ArgName ("os")->DenseRange (0, 3);

/** Every block a switch: two models process and crossfade. */
void BM_TapeMachineBankSwitchBlock (benchmark::State& state)
{
    const auto os = (int) state.range (0);
    constexpr int blockSize = 512;

    TapeMachineBank bank;
    bank.prepare (hostRate, blockSize);

    BlockFeed feed (noise (2, (int) hostRate, 0.5f), blockSize);
    // Flipped before each selection, so the loop asks for machine 1, 0, 1, 0 at an unchanged speed
    // index of 1.
    int type = 0;

    for (auto _ : state)
    {
        // These setters are timed together with the audio; the ConfigureEveryBlock benchmark
        // measures the same two calls alone.
        bank.setOversamplingIndex (os);
        bank.setModelMode (2);
        type = 1 - type;
        bank.selectMachine (type, 1);

        auto& block = feed.next();
        bank.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportRealTimeFactor (state, blockSize);
}

BENCHMARK (BM_TapeMachineBankSwitchBlock)->Name ("TapeMachineBank/SwitchBlock")->ArgName ("os")->Arg (0)->Arg (3);

/** A block without a switch, for comparison with the switch block. */
void BM_TapeMachineBankSteadyBlock (benchmark::State& state)
{
    const auto os = (int) state.range (0);
    constexpr int blockSize = 512;

    TapeMachineBank bank;
    bank.prepare (hostRate, blockSize);
    // Selected before the loop, so that the selection inside it only repeats the current machine.
    bank.selectMachine (0, 1);

    BlockFeed feed (noise (2, (int) hostRate, 0.5f), blockSize);

    for (auto _ : state)
    {
        // The same sequence of calls as in the switch benchmark, with a constant machine. The
        // difference between the two results is then the cost of switching.
        bank.setOversamplingIndex (os);
        bank.setModelMode (2);
        bank.selectMachine (0, 1);

        auto& block = feed.next();
        bank.process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportRealTimeFactor (state, blockSize);
}

BENCHMARK (BM_TapeMachineBankSteadyBlock)->Name ("TapeMachineBank/SteadyBlock")->ArgName ("os")->Arg (0)->Arg (3);

/** What every block costs before any audio: the oversampling index and the mode on all twelve models. */
void BM_TapeMachineBankConfigure (benchmark::State& state)
{
    TapeMachineBank bank;
    bank.prepare (hostRate, 512);
    // Set once outside the loop, so the timed calls measure the repeated case, in which the index
    // does not change.
    bank.setOversamplingIndex (3);

    for (auto _ : state)
    {
        bank.setOversamplingIndex (3);
        bank.setModelMode (2);
        // No audio is produced that could be marked as used, so this makes the compiler treat the
        // setters' memory writes as observable.
        benchmark::ClobberMemory();
    }
}

BENCHMARK (BM_TapeMachineBankConfigure)->Name ("TapeMachineBank/ConfigureEveryBlock");
} // namespace
