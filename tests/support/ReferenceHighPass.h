#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace corvalin::test
{
/** The tape-machine bank's last stage, built independently: the framework's 10 Hz high-pass
    design, one per channel, run exactly (in long double), so that a comparison sees the bank's
    filter and not the reference's own rounding. */
struct ReferenceHighPass
{
    ReferenceHighPass (double sampleRate, int blockSize)
    {
        juce::ignoreUnused (blockSize);
        const auto design = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 10.0f);

        for (size_t i = 0; i < coefficients.size(); ++i)
            coefficients[i] = design->getRawCoefficients()[i];
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        const auto [b0, b1, b2, a1, a2] = coefficients;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto& [s1, s2] = state[(size_t) channel];

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const long double x = buffer.getSample (channel, i);
                const auto y = x * b0 + s1;
                buffer.setSample (channel, i, (float) y);
                s1 = x * b1 - y * a1 + s2;
                s2 = x * b2 - y * a2;
            }
        }
    }

    std::array<long double, 5> coefficients {};
    std::array<std::array<long double, 2>, 2> state {};
};
} // namespace corvalin::test
