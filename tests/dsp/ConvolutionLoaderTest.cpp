// Every convolution in the process loads through one loader. Its queue takes work from one thread
// at a time, while hosts build, prepare, reset and play instances on several threads at once; and a
// load must never find the queue full, or its model would be prepared without its response and
// push it again while playing.

#include "dsp/ConvolutionLoader.h"
#include "dsp/TapeMachineBank.h"
#include "tests/support/TapeTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using BankAccess = TapeMachineBankTestAccess;
using ModelAccess = TapeMachineModelTestAccess;

namespace
{
/** At its file's own rate the response of types C and E keeps the two frames the machine table
    reads; every other response is longer than the one-sample impulse a convolution starts with. */
bool hasItsResponse (TapeMachineModel& model, int type, double rate)
{
    const auto frames = ModelAccess::currentIRSize (model);
    return rate == 44100.0 && (type == 2 || type == 4) ? frames == 2 : frames > 1;
}

bool everyModelHasItsResponse (TapeMachineBank& bank, double rate)
{
    for (int index = 0; index < TapeMachineBank::numMachines; ++index)
        if (! hasItsResponse (BankAccess::model (bank, index), index % 6, rate))
            return false;

    return true;
}

void playBlocks (TapeMachineBank& bank, int blocks, int blockSize, int firstMachine)
{
    juce::Random random (firstMachine);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, random.nextFloat() - 0.5f);

        const auto machine = (firstMachine + b) % TapeMachineBank::numMachines;
        bank.setOversamplingIndex (0);
        bank.setModelMode (2);
        bank.selectMachine (machine % 6, machine / 6);
        bank.process (buffer);
    }
}
} // namespace

TEST (ConvolutionLoader, LoadsBeyondTheQueuesRoomAreAllInUseOnceEachModelIsPreparedAndStaySo)
{
    // Room for one command: every load after the first finds the queue taken, well before the
    // loader thread, asleep for up to 10 ms at a time, could have made room.
    const auto loader = std::make_shared<ConvolutionLoader> (2);
    std::vector<std::unique_ptr<TapeMachineModel>> models;

    for (int index = 0; index < TapeMachineBank::numMachines; ++index)
        models.push_back (std::make_unique<TapeMachineModel> (index % 6, index / 6, loader));

    constexpr double rate = 44100.0;
    constexpr int blockSize = 64;
    std::vector<int> preparedSizes;

    for (int index = 0; index < TapeMachineBank::numMachines; ++index)
    {
        auto& model = *models[(size_t) index];
        model.prepare (rate, blockSize);
        EXPECT_TRUE (hasItsResponse (model, index % 6, rate)) << "model " << index;
        preparedSizes.push_back (ModelAccess::currentIRSize (model));
    }

    // Nothing was left for processing to deliver (and push) later: the responses stay as they were.
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (int round = 0; round < 3; ++round)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (30));

        for (int index = 0; index < TapeMachineBank::numMachines; ++index)
        {
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);
            models[(size_t) index]->process (buffer);
            EXPECT_EQ (ModelAccess::currentIRSize (*models[(size_t) index]), preparedSizes[(size_t) index])
                << "model " << index << ", round " << round;
        }
    }
}

TEST (ConvolutionLoader, BanksOnSeveralThreadsBuildPrepareResetPlayAndGoAtOnce)
{
    // Two instances play on audio threads of their own and re-prepare now and then, as an "os"
    // change does (for the same rate and block size that is a reset, which pushes onto the shared
    // queue; for another block size a preparation, which runs what the queue holds). Meanwhile
    // hosts build instances on three other threads, some prepared and played, some gone at once.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 64;
    constexpr int playingInstances = 2, buildingThreads = 3, banksPerBuilder = 6;

    std::atomic<int> buildersLeft { buildingThreads };
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;

    for (int p = 0; p < playingInstances; ++p)
        threads.emplace_back ([&, p]
                              {
                                  TapeMachineBank bank;
                                  bank.prepare (rate, blockSize);

                                  for (int round = 0; buildersLeft.load() > 0 || round < 4; ++round)
                                  {
                                      playBlocks (bank, 4, blockSize, p + round);

                                      const auto size = round % 3 == 2 ? blockSize / 2 : blockSize;
                                      bank.prepare (rate, size);

                                      if (! everyModelHasItsResponse (bank, rate))
                                          ++failures;

                                      bank.prepare (rate, blockSize);
                                  }
                              });

    for (int t = 0; t < buildingThreads; ++t)
        threads.emplace_back ([&, t]
                              {
                                  for (int i = 0; i < banksPerBuilder; ++i)
                                  {
                                      TapeMachineBank bank;

                                      if ((i + t) % 2 == 0)
                                          continue;

                                      bank.prepare (rate, blockSize);

                                      if (! everyModelHasItsResponse (bank, rate))
                                          ++failures;

                                      playBlocks (bank, 2, blockSize, i);
                                      bank.prepare (rate, blockSize);
                                  }

                                  --buildersLeft;
                              });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failures.load(), 0);
}
