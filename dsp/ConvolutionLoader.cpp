#include "dsp/ConvolutionLoader.h"

namespace
{
// The smallest preparation there is: the drainer's own engine is a one-sample impulse.
const juce::dsp::ProcessSpec drainerSpec { 44100.0, 1, 1 };
} // namespace

ConvolutionLoader::ConvolutionLoader (int entriesToUse)
    : capacity (entriesToUse - 1), queue (entriesToUse), drainer (juce::dsp::Convolution::Latency { 0 }, queue)
{
    jassert (capacity >= 1);
}

std::shared_ptr<ConvolutionLoader> ConvolutionLoader::getShared()
{
    // The one piece of state that every instance in the process shares, on purpose. It holds the
    // loader weakly, so the last bank to go ends the loader thread, before its module can be unloaded.
    static std::mutex mutex;
    static std::weak_ptr<ConvolutionLoader> current;

    const std::scoped_lock lock (mutex);
    auto loader = current.lock();

    if (loader == nullptr)
    {
        loader = std::make_shared<ConvolutionLoader>();
        current = loader;
    }

    return loader;
}

void ConvolutionLoader::loadImpulseResponse (juce::dsp::Convolution& convolution, const void* data, size_t dataSize,
                                             juce::dsp::Convolution::Stereo stereo, juce::dsp::Convolution::Trim trim,
                                             size_t maxLength, juce::dsp::Convolution::Normalise normalise)
{
    for (;;)
    {
        {
            const std::scoped_lock lock (pushLock);

            // A load that found the queue full would stay with the convolution, which would then
            // prepare without its response and push it again from process(), on the audio thread.
            if (possiblyQueued < capacity)
            {
                ++possiblyQueued;
                convolution.loadImpulseResponse (data, dataSize, stereo, trim, maxLength, normalise);
                return;
            }
        }

        drain();
    }
}

void ConvolutionLoader::reset (juce::dsp::Convolution& convolution)
{
    const std::scoped_lock lock (pushLock);

    // Never drains, as it may run on an audio thread. Finding the queue full costs nothing: the
    // convolution then frees the engine it hands over at once, and after a preparation it has none.
    // Counted all the same, past the capacity too, since a drain takes off what it counted.
    ++possiblyQueued;
    convolution.reset();
}

void ConvolutionLoader::drain()
{
    const std::scoped_lock drainGuard (drainLock);

    int drained = 0;

    {
        const std::scoped_lock lock (pushLock);
        drained = possiblyQueued;
    }

    // Outside the push lock, so that resets need not wait for the decoding. Every command pushed
    // before the count was read is done when this returns: the loader thread runs its commands
    // under the lock that this takes too.
    drainer.prepare (drainerSpec);

    const std::scoped_lock lock (pushLock);
    possiblyQueued -= drained;
}
