// The audio thread must not allocate, free or lock: processBlock runs with every stage active, on
// each machine, at every oversampling factor, and the hooks count what the audio thread calls.
// The one exception is the block in which an "os" change re-prepares the processor.

#include "tests/host/OversamplingLatency.h"
#include "processor/ParameterIds.h"
#include "tests/realtime/AllocationHooks.h"
#include "tests/support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace corvalin;
using corvalin::test::activateEveryStage;
using corvalin::test::setPlain;

namespace
{
// What one processBlock call cost. The stack stays empty unless the block counted something, so a
// failing check can print it directly.
struct BlockCounts
{
    realtime::Counts counts;
    std::string stack;
};

/** Runs `blocks` blocks on a thread of its own, the audio thread, counting each block apart. */
std::vector<BlockCounts> processOnAudioThread (GuipluginAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                                               int blocks)
{
    // One slot per block exists before the thread starts. The thread fills the slots and the
    // caller reads them only after join(), so the two need no lock between them.
    std::vector<BlockCounts> result ((size_t) blocks);
    juce::MidiBuffer midi;
    const auto noise = test::noiseBuffer (buffer.getNumChannels(), buffer.getNumSamples(), 0.5f, 17);

    std::thread audio ([&]
                       {
                           for (auto& block : result)
                           {
                               // Refilled for each block because processBlock writes its output
                               // over its input. The copy comes before counting starts, so it
                               // never adds to a block's figures.
                               buffer.makeCopyOf (noise, true);
                               // Counting belongs to the calling thread, so it has to start and
                               // stop here on the audio thread, with nothing but processBlock in
                               // between.
                               realtime::startCounting();
                               processor.processBlock (buffer, midi);
                               block.counts = realtime::stopCounting();

                               // Fetched after counting has stopped, so building the string is not
                               // counted, and before the next startCounting, from which point the
                               // stack would describe a later block.
                               if (block.counts.total() > 0)
                                   block.stack = realtime::firstCountedStack();
                           }
                       });
    // The thread uses the buffer, the noise and the result by reference, so it must end before
    // this function returns.
    audio.join();
    return result;
}

// Writes all six type buttons, not just the wanted one, so the previous choice is cleared and
// exactly one is on. Type 3 with speed 1 leaves typeDbutton and speedPower at 1 and the other five
// buttons at 0.
void selectMachine (GuipluginAudioProcessor& processor, int type, int speed)
{
    static const char* types[] = { ParameterIds::typeAbutton, ParameterIds::typeBbutton, ParameterIds::typeCbutton,
                                   ParameterIds::typeDbutton, ParameterIds::typeEbutton, ParameterIds::typeFbutton };

    for (int t = 0; t < 6; ++t)
        setPlain (processor, types[t], t == type ? 1.0f : 0.0f);

    setPlain (processor, ParameterIds::speedPower, (float) speed);
}

// The parameter is the channel count of the layout under test, 1 or 2.
class RealtimeSafety : public testing::TestWithParam<int>
{
};
} // namespace

TEST_P (RealtimeSafety, EveryStageOnEveryMachineAtEveryOversamplingFactorNeitherAllocatesNorLocks)
{
    const int channels = GetParam();
    GuipluginAudioProcessor processor;
    ASSERT_TRUE (test::useChannels (processor, channels));

    activateEveryStage (processor);
    test::prepareLikeAHost (processor, 48000.0, 512);
    juce::AudioBuffer<float> buffer (channels, 512);
    // Sums the allocations of the exempted blocks, to prove at the end that the hooks were really
    // counting.
    long reprepareAllocations = 0;

    // The closing 0 takes the factor from 3 straight back down, so a decrease is covered as well
    // as the steps up.
    for (const int oversampling : { 0, 1, 2, 3, 0 })
    {
        setPlain (processor, ParameterIds::os, (float) oversampling);
        // True only for the first machine after an "os" change, whose block 0 does the
        // re-preparation.
        bool firstMachine = true;

        for (int speed = 0; speed < 2; ++speed)
            for (int type = 0; type < 6; ++type)
            {
                selectMachine (processor, type, speed);
                // The first block after a machine change cross-fades, so it is counted too.
                const auto blocks = processOnAudioThread (processor, buffer, 6);

                for (size_t b = 0; b < blocks.size(); ++b)
                {
                    const auto& counts = blocks[b].counts;

                    // Just one block per pass is let off: 12 machines with 6 blocks each make 72,
                    // of which 71 must count zero.
                    if (firstMachine && b == 0)
                    {
                        reprepareAllocations += counts.allocations;
                        continue;
                    }

                    EXPECT_EQ (counts.total(), 0)
                        << "os " << oversampling << ", machine " << type << " speed " << speed << ", block " << b
                        << ": " << counts.allocations << " allocations, " << counts.frees << " frees, " << counts.locks
                        << " locks; first at\n"
                        << blocks[b].stack;
                }

                firstMachine = false;
            }

        // Read after the blocks have run, because a changed "os" takes effect inside processBlock
        // and not when the parameter is set.
        EXPECT_EQ (processor.getLatencySamples(), conformance::latencyForOversampling[oversampling]);
    }

    // The counters do see the audio thread: the re-preparing blocks build new oversamplers there.
    EXPECT_GT (reprepareAllocations, 0);
    RecordProperty ("reprepareAllocations", (int) reprepareAllocations);
}

TEST_P (RealtimeSafety, PowerOffAndGainLockBlocksNeitherAllocateNorLock)
{
    const int channels = GetParam();
    GuipluginAudioProcessor processor;
    ASSERT_TRUE (test::useChannels (processor, channels));
    activateEveryStage (processor);
    // Set before preparing, so the processor is already at this factor and no block below has a
    // re-preparation to excuse. That is why every block is checked here.
    setPlain (processor, ParameterIds::os, 2.0f);
    test::prepareLikeAHost (processor, 44100.0, 256);
    juce::AudioBuffer<float> buffer (channels, 256);

    // The settings change on a running processor, and the first block after each change is counted
    // too. Power goes off, on, off and on again, so both directions of the switch are covered.
    for (const auto& [power, gainLock] : { std::pair { 0.0f, 1.0f }, { 1.0f, 0.0f }, { 0.0f, 0.0f }, { 1.0f, 1.0f } })
    {
        setPlain (processor, ParameterIds::powerPower, power);
        setPlain (processor, ParameterIds::gainlockPower, gainLock);

        for (const auto& block : processOnAudioThread (processor, buffer, 4))
            EXPECT_EQ (block.counts.total(), 0) << "power " << power << ", gain lock " << gainLock << "; first at\n"
                                                << block.stack;
    }
}

// A host that breaks its own largest block size gets the block processed in pieces of the prepared
// size, which must not allocate either.
TEST_P (RealtimeSafety, BlocksLongerThanPreparedNeitherAllocateNorLock)
{
    const int channels = GetParam();
    GuipluginAudioProcessor processor;
    ASSERT_TRUE (test::useChannels (processor, channels));
    activateEveryStage (processor);
    setPlain (processor, ParameterIds::os, 3.0f);
    test::prepareLikeAHost (processor, 48000.0, 256);

    // With 256 prepared, these lengths run as 4 and 16 pieces.
    for (const int blockSize : { 1024, 4096 })
    {
        juce::AudioBuffer<float> buffer (channels, blockSize);

        for (const auto& block : processOnAudioThread (processor, buffer, 3))
            EXPECT_EQ (block.counts.total(), 0) << "blocks of " << blockSize << "; first at\n" << block.stack;
    }
}

// The generator turns the channel count into a readable suffix for the test name, Mono or Stereo.
INSTANTIATE_TEST_SUITE_P (Layouts, RealtimeSafety, testing::Values (1, 2),
                          [] (const auto& test) { return test.param == 1 ? "Mono" : "Stereo"; });

TEST (AllocationHooks, CountWhatTheCountingThreadCallsAndNothingElse)
{
    // Handshake between the threads: 1 lets the other thread make its calls, 2 reports them done.
    // An atomic is used because waiting on a mutex would itself be counted.
    std::atomic<int> step { 0 };
    // Started before counting begins, since creating a thread may allocate on this one.
    std::thread other ([&]
                       {
                           while (step.load() != 1) {}
                           // One allocation, one free and one lock, all made while the main thread
                           // is counting. None may show up in its figures.
                           delete new int (1);
                           std::mutex m;
                           m.lock();
                           m.unlock();
                           step = 2;
                       });

    realtime::startCounting();
    step = 1;
    while (step.load() != 2) {}
    const auto idle = realtime::stopCounting();
    other.join();
    EXPECT_EQ (idle.total(), 0) << "another thread's calls are not counted";

    realtime::startCounting();
    // Two allocations, the vector object and its storage for 16 ints; the delete gives back both.
    // Locking the mutex once adds one lock, and unlocking is not counted.
    auto* counted = new std::vector<int> (16);
    delete counted;
    std::mutex m;
    m.lock();
    m.unlock();
    const auto counts = realtime::stopCounting();
    EXPECT_EQ (counts.allocations, 2);
    EXPECT_EQ (counts.frees, 2);
    EXPECT_EQ (counts.locks, 1);
    // The stack can still be read after counting has stopped, and must name this test's body as
    // the caller.
    EXPECT_NE (realtime::firstCountedStack().find ("CountWhatTheCountingThreadCalls"), std::string::npos)
        << realtime::firstCountedStack();
}

// Checks the table that the latency test above relies on against JUCE itself. The index is the
// exponent of the factor, so 0 to 3 mean 1x, 2x, 4x and 8x, and the cast drops any fraction of a
// sample.
TEST (OversamplerLatency, HostSuiteFiguresAreTheIntegerPartOfTheFrameworksOversamplerLatency)
{
    for (int index = 0; index < 4; ++index)
    {
        juce::dsp::Oversampling<float> oversampler (2, (size_t) index,
                                                    juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true,
                                                    false);
        oversampler.initProcessing (512);
        EXPECT_EQ (conformance::latencyForOversampling[index], (int) oversampler.getLatencyInSamples()) << index;
    }
}
