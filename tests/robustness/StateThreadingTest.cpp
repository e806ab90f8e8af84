// Hosts save and restore the state on threads of their own while the message thread changes the
// same state tree (the parameter tree's timer copying values into it).

#include "presets/PresetBox.h"
#include "processor/ParameterIds.h"
#include "tests/support/ProcessorHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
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
        setPlain (processor, ParameterIds::biasKnob, (float) (step % 50) / 100.0f);
        setPlain (processor, ParameterIds::os, (float) (step % 4));
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    host.join();
    EXPECT_EQ (rounds.load(), 100);
}

// A host that saves or restores on a worker while its main thread, the message thread, waits for
// that worker: the call must not wait for the message thread in turn.
TEST (PluginStateThreads, StateCallsOnAWorkerReturnWhileTheMessageThreadWaitsForIt)
{
    GuipluginAudioProcessor processor;
    setPlain (processor, ParameterIds::compKnob, 6.0f);
    const auto saved = stateOf (processor);
    setPlain (processor, ParameterIds::compKnob, 2.0f);

    const std::function<void()> calls[] = {
        [&] { juce::MemoryBlock block; processor.getStateInformation (block); },
        [&] { processor.setStateInformation (saved.getData(), (int) saved.getSize()); },
    };

    for (const auto& call : calls)
    {
        auto worker = std::async (std::launch::async, call);
        const bool returned = worker.wait_for (std::chrono::seconds (5)) == std::future_status::ready;

        // A worker stuck on the message thread finishes once it runs again.
        while (worker.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_TRUE (returned);
    }

    EXPECT_NEAR (raw (processor, ParameterIds::compKnob), 6.0f, 1.0e-5f);
}

// The preset box hears of what a save or restore on another thread changed in the state, but on
// the message thread: there it marks the preset modified, as for a change made there.
TEST (PluginStateThreads, PresetBoxHearsOfChangesFromAWorkerOnTheMessageThread)
{
    GuipluginAudioProcessor processor;
    PresetBox box (processor.getPresetManager());
    auto& state = processor.getValueTreeState().state;

    struct ThreadOfFlag : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            if (property.toString() == "Preset_Has_Been_Modified")
                onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        }

        std::optional<bool> onMessageThread;
    } flagWatch;

    state.addListener (&flagWatch);
    setPlain (processor, ParameterIds::biasKnob, 0.4f);
    std::thread host ([&] { stateOf (processor); });
    host.join();

    EXPECT_FALSE ((bool) state.getProperty ("Preset_Has_Been_Modified"));
    EXPECT_FALSE (flagWatch.onMessageThread.has_value());

    for (int turn = 0; turn < 50 && ! flagWatch.onMessageThread.has_value(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    state.removeListener (&flagWatch);
    EXPECT_TRUE ((bool) state.getProperty ("Preset_Has_Been_Modified"));
    EXPECT_EQ (flagWatch.onMessageThread, std::optional<bool> (true));
}
