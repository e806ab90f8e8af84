#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

/**
    A second-order section of the framework's IIR filter (its transposed direct form II), one per
    channel over shared coefficients as its processor duplicator runs them, computed in double
    precision on float blocks.

    A float direct form whose poles lie as close to z = 1 as a corner of 10 or 25 Hz puts them at
    the host rate amplifies its own rounding to about -60 dB of the signal; in double precision
    that noise lies below the float output's own resolution. The coefficients stay the framework's
    single-precision design, so the filter's response is the one it always had.
*/
class DoublePrecisionIIR
{
public:
    static constexpr int maxChannels = 2;

    /** Every channel's filter takes the values of this second-order design, widened to double. */
    void setCoefficients (const juce::dsp::IIR::Coefficients<float>& design);

    /** Clears every channel's state. */
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    /** Filters up to maxChannels channels in place; further channels are left alone. As the
        framework's filters do, state values within 1e-8 of zero are set to zero after the block. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    // b0, b1, b2, a1, a2, with a0 = 1, in the framework's order.
    std::array<double, 5> coefficients {};
    std::array<std::array<double, 2>, maxChannels> state {};
};
