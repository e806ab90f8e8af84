#pragma once

// What the conformance tests share: the loaded bundle, a plug-in set up as a host sets it up, and
// the signals and checks they feed it with.

#include "tests/host/OversamplingLatency.h"
#include "host/Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace corvalin::conformance
{
using host::Module;
using host::Plugin;

/** The bundle, loaded once per test process. */
inline const Module& bundle()
{
    static const auto module = []
    {
        std::string error;
        auto loaded = Module::load (CORVALIN_VST3_BUNDLE, error);
        if (loaded == nullptr)
            ADD_FAILURE() << "cannot load " << CORVALIN_VST3_BUNDLE << ": " << error;
        return loaded;
    }();
    return *module;
}

inline double oversamplingNormalised (int index) { return index / 3.0; }

/** Channel buffers for one block, input and output apart as hosts keep them. */
struct Block
{
    Block (int channelsToUse, int samples) : channels (channelsToUse), numSamples (samples)
    {
        input.assign ((size_t) channels, std::vector<float> ((size_t) samples));
        output.assign ((size_t) channels, std::vector<float> ((size_t) samples));
    }

    bool process (Plugin& plugin)
    {
        std::vector<const float*> in;
        std::vector<float*> out;

        for (int c = 0; c < channels; ++c)
        {
            in.push_back (input[(size_t) c].data());
            out.push_back (output[(size_t) c].data());
        }

        return plugin.process (in.data(), out.data(), channels, numSamples);
    }

    int channels, numSamples;
    std::vector<std::vector<float>> input, output;
};

enum class Signal { noise, silence, sine };

/** Fills the input with the signal, continuing from sample position `start`. */
inline void fill (Block& block, Signal signal, long start, double sampleRate, std::mt19937& random)
{
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int c = 0; c < block.channels; ++c)
        for (int i = 0; i < block.numSamples; ++i)
        {
            auto& x = block.input[(size_t) c][(size_t) i];

            switch (signal)
            {
                case Signal::noise:   x = noise (random); break;
                case Signal::silence: x = 0.0f; break;
                case Signal::sine:    x = (float) std::sin (2.0 * M_PI * 997.0 * (double) (start + i) / sampleRate); break;
            }
        }
}

/** The first output sample that is not finite or is subnormal, or -1. */
inline long firstAbnormalSample (const Block& block)
{
    for (int c = 0; c < block.channels; ++c)
        for (int i = 0; i < block.numSamples; ++i)
        {
            const auto kind = std::fpclassify (block.output[(size_t) c][(size_t) i]);
            if (kind != FP_NORMAL && kind != FP_ZERO)
                return (long) i + (long) c * block.numSamples;
        }

    return -1;
}

inline float peakOf (const Block& block)
{
    float peak = 0.0f;
    for (const auto& channel : block.output)
        for (auto x : channel)
            peak = std::max (peak, std::abs (x));
    return peak;
}

inline double energyOf (const Block& block)
{
    double energy = 0.0;
    for (const auto& channel : block.output)
        for (auto x : channel)
            energy += (double) x * (double) x;
    return energy;
}

/** Parameter ids by title. */
inline std::map<std::string, std::uint32_t> parameterIds (const Plugin& plugin)
{
    std::map<std::string, std::uint32_t> ids;
    for (const auto& info : plugin.parameters())
        ids[info.title] = info.id;
    return ids;
}

/** Moves a parameter by its plain value. */
/** Sets a parameter to a value in its own units. The framework's controller gives its parameters
    no plain range (plain and normalised are one), so the value goes in as a host's text entry. */
inline void setPlain (Plugin& plugin, const std::string& title, double plain, int sampleOffset = 0)
{
    const auto id = plugin.parameterId (title);
    const auto normalised = plugin.normalisedFromText (id, std::to_string (plain));
    EXPECT_GE (normalised, 0.0) << title << " refused " << plain;
    plugin.setParameter (id, normalised, sampleOffset);
}

/** Every stage of the chain in use: saturation, compressor, crosstalk and both filters. */
inline void activateEveryStage (Plugin& plugin, int machineType, bool highSpeed, int oversampling)
{
    static const char* types[] = { "Type A", "Type B", "Type C", "Type D", "Type E", "Type F" };

    setPlain (plugin, "Bias Knob", 0.3);
    setPlain (plugin, "Comp Knob", 5.0);
    setPlain (plugin, "Crosstalk Knob", 0.5);
    setPlain (plugin, "Low Pass Knob", 8000.0);
    setPlain (plugin, "High Pass Knob", 80.0);

    for (int t = 0; t < 6; ++t)
        setPlain (plugin, types[t], t == machineType ? 1.0 : 0.0);

    setPlain (plugin, "Speed", highSpeed ? 1.0 : 0.0);
    plugin.setParameter (plugin.parameterId ("OverSampling"), oversamplingNormalised (oversampling));
}

/** Bus arrangement, processing set-up and activation, as a host does before the first block. */
inline bool start (Plugin& plugin, int channels, double sampleRate, int maximumBlockSize)
{
    return plugin.setBusArrangement (channels, channels) && plugin.setupProcessing (sampleRate, maximumBlockSize)
           && plugin.setActive (true) && plugin.setProcessing (true);
}

inline void stop (Plugin& plugin)
{
    plugin.setProcessing (false);
    plugin.setActive (false);
}
} // namespace corvalin::conformance
