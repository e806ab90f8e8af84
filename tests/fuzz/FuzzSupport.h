#pragma once

// What the fuzz targets share: user folders in a temporary home, a message manager on the fuzzing
// thread, and one processor kept for the whole run and put back to its first state before each input.

#include "processor/GuipluginAudioProcessor.h"
#include "tests/support/ProcessorHelpers.h"
#include "tests/support/TestEnvironment.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

// The entry points libFuzzer calls; each target defines them.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

namespace corvalin::fuzz
{
struct Session
{
    Session()
    {
        test::isolateUserFolders();
        juce::MessageManager::getInstance();
        processor = std::make_unique<GuipluginAudioProcessor>();
        processor->getStateInformation (initialState);
    }

    /** Puts the processor back to the state it had at the start. */
    void reset() { processor->setStateInformation (initialState.getData(), (int) initialState.getSize()); }

    juce::MemoryBlock stateOf() const
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<GuipluginAudioProcessor> processor;
    juce::MemoryBlock initialState;
};

/** Every parameter's raw value, to see whether an input changed any. */
inline std::vector<float> parameterValues (GuipluginAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** Stops the run with a crash report, which libFuzzer saves as a reproducer. */
[[noreturn]] inline void fail() { std::abort(); }
} // namespace corvalin::fuzz
