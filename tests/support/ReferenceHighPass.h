/*
 * Filters a buffer in place, sample by sample, through filters whose state carries over from one
 * call to the next, so successive blocks are treated as one unbroken signal. There are two
 * filters, so a buffer may have at most two channels.
 */
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace corvalin::test
{
/** The tape-machine bank's last stage, built independently: one 10 Hz high-pass per channel. */
struct ReferenceHighPass
{
    ReferenceHighPass (double sampleRate, int blockSize)
    {
        for (auto& f : filters)
        {
            f.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 10.0f);
            f.prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        }
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (channel, i, filters[(size_t) channel].processSample (buffer.getSample (channel, i)));
    }

    std::array<juce::dsp::IIR::Filter<float>, 2> filters;
};
} // namespace corvalin::test
