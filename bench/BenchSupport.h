#pragma once

// Shared by the benchmarks: the audio they feed, and the real-time factor they report.

#include "tests/support/ProcessorHelpers.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

namespace corvalin::bench
{
constexpr double hostRate = 48000.0;

/** Reports audio seconds processed per CPU second (per wall-clock second for real-time benchmarks). */
inline void reportRealTimeFactor (benchmark::State& state, int hostSamplesPerIteration)
{
    state.counters["realtime_x"] = benchmark::Counter ((double) hostSamplesPerIteration / hostRate
                                                           * (double) state.iterations(),
                                                       benchmark::Counter::kIsRate);
}

/** Uniform noise per channel, the same on every run. */
inline juce::AudioBuffer<float> noise (int channels, int samples, float amplitude)
{
    return corvalin::test::noiseBuffer (channels, samples, amplitude, 7);
}

/** Hands out consecutive blocks of a longer source, wrapping at its end. */
class BlockFeed
{
public:
    BlockFeed (juce::AudioBuffer<float> sourceIn, int blockSizeIn)
        : source (std::move (sourceIn)), blockSize (blockSizeIn), block (source.getNumChannels(), blockSizeIn)
    {
    }

    juce::AudioBuffer<float>& next()
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;

        for (int c = 0; c < source.getNumChannels(); ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);

        position += blockSize;
        return block;
    }

private:
    juce::AudioBuffer<float> source;
    int blockSize;
    juce::AudioBuffer<float> block;
    int position = 0;
};
} // namespace corvalin::bench
