// Hosts save and restore the state on threads of their own while the message thread changes the
// same state tree (the parameter tree's timer copying values into it).

#include "tests/support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace corvalin::test;

TEST (PluginStateThreads, StateSavedAndRestoredOffTheMessageThreadTakesTurnsWithIt)
{
    GuipluginAudioProcessor processor;
    const auto initial = stateOf (processor);
    std::atomic<bool> done { false };
    std::atomic<int> rounds { 0 };

    std::thread host ([&]
                      {
                          for (int i = 0; i < 100; ++i, ++rounds)
                          {
                              juce::MemoryBlock saved;
                              processor.getStateInformation (saved);
                              processor.setStateInformation (i % 2 == 0 ? initial.getData() : saved.getData(),
                                                             (int) (i % 2 == 0 ? initial.getSize() : saved.getSize()));
                              std::this_thread::sleep_for (std::chrono::milliseconds (3));
                          }
                          done = true;
                      });

    // The message thread keeps moving parameters and lets the parameter tree copy them.
    for (int step = 0; ! done && step < 20000; ++step)
    {
        setPlain (processor, "biasKnob", (float) (step % 50) / 100.0f);
        setPlain (processor, "os", (float) (step % 4));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    host.join();
    EXPECT_EQ (rounds.load(), 100);
}
