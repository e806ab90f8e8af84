#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <mutex>

/**
    The framework's background loader for impulse responses, shared by every tape machine's
    convolution in the process: made with the first bank, ended with the last, so that instances
    that play nothing wake one thread between them instead of one each.

    The framework's queue takes work from one thread at a time, and a convolution pushes onto it
    when it loads a response and when it is reset. Instances are built, prepared and reset on
    different threads (a reset also on an audio thread, when "os" changes), so those two calls go
    through here, one at a time. Preparing pushes nothing: it runs what the queue holds, under the
    framework's own lock. Processing pushes only when a load found the queue full or a response
    arrives after the preparation; loads never find it full here, and they all come from the
    constructors, so a prepared convolution's processing never pushes.
*/
class ConvolutionLoader
{
public:
    /** Room for the loads of about twenty banks, or resets, between two looks of the thread. */
    static constexpr int defaultEntries = 256;

    explicit ConvolutionLoader (int entries = defaultEntries);

    /** The process's loader; a new one when nobody holds the last. */
    static std::shared_ptr<ConvolutionLoader> getShared();

    /** For the convolutions that load and reset through this loader, which must outlive them. */
    juce::dsp::ConvolutionMessageQueue& getQueue() noexcept { return queue; }

    /** Queues the decoding of a response, as the convolution's own call does. */
    void loadImpulseResponse (juce::dsp::Convolution& convolution, const void* data, size_t dataSize,
                              juce::dsp::Convolution::Stereo stereo, juce::dsp::Convolution::Trim trim,
                              size_t maxLength, juce::dsp::Convolution::Normalise normalise);

    /** The convolution's reset, which hands its previous engine to the loader thread. Waits only
        for other threads' loads and resets, never for a decoding. */
    void reset (juce::dsp::Convolution& convolution);

private:
    /** Runs what the queue holds on the calling thread, so that a load finds room. */
    void drain();

    // The framework's queue keeps one of its entries free.
    const int capacity;
    juce::dsp::ConvolutionMessageQueue queue;

    // Loads nothing and is never reset: preparing it runs every command in the queue here.
    juce::dsp::Convolution drainer;
    std::mutex drainLock;

    std::mutex pushLock;
    // At least the number of commands in the queue: every push counts up, only a drain counts down,
    // as the loader thread's own work cannot be seen from here.
    int possiblyQueued = 0;

    JUCE_DECLARE_NON_COPYABLE (ConvolutionLoader)
};
