/*
 * Runs a second-order filter over float blocks in place, carrying two double state values per
 * channel from one block to the next. The coefficients are copied out of the design, so it need
 * not outlive the call, and changing them leaves the state as it is.
 */
#include "dsp/DoublePrecisionIIR.h"

void DoublePrecisionIIR::setCoefficients (const juce::dsp::IIR::Coefficients<float>& design)
{
    jassert (design.getFilterOrder() == 2);
    const auto* values = design.getRawCoefficients();

    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i] = (double) values[i];
}

void DoublePrecisionIIR::prepare (const juce::dsp::ProcessSpec&) { reset(); }

void DoublePrecisionIIR::reset()
{
    for (auto& channelState : state)
        channelState = {};
}

void DoublePrecisionIIR::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = juce::jmin (block.getNumChannels(), (size_t) maxChannels);
    const auto numSamples = block.getNumSamples();
    const auto [b0, b1, b2, a1, a2] = coefficients;

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = block.getChannelPointer (channel);
        auto [s1, s2] = state[channel];

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto input = (double) samples[i];
            const auto output = input * b0 + s1;
            samples[i] = (float) output;
            // Takes the old s2, so it must come before the line that replaces s2; both use the
            // unrounded double output, not the float just stored.
            s1 = input * b1 - output * a1 + s2;
            s2 = input * b2 - output * a2;
        }

        juce::dsp::util::snapToZero (s1);
        juce::dsp::util::snapToZero (s2);
        state[channel] = { s1, s2 };
    }
}
