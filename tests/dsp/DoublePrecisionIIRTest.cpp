/*
 * Filters float blocks through DoublePrecisionIIR and compares the output with a long double
 * recursion run from the same coefficients, so that what differs is the filter's arithmetic and
 * not its design. Three seconds of noise or sine go through the reference in one pass and through
 * the filter in blocks, which means its state has to carry over from block to block. Two further
 * tests use short blocks to check which channels are written and what a reset clears. Each test
 * sets the coefficients, then prepares, then processes in place.
 */
#include "dsp/DoublePrecisionIIR.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** The same transposed direct form in long double, from the float design's own values. */
std::vector<long double> longDoubleReference (const juce::dsp::IIR::Coefficients<float>& design, const std::vector<float>& input)
{
    // JUCE keeps a second-order design as five values already divided by a0, so index 3 is a1. A
    // first-order design has only three, and must not be passed here.
    const auto* c = design.getRawCoefficients();
    const long double b0 = c[0], b1 = c[1], b2 = c[2], a1 = c[3], a2 = c[4];
    long double s1 = 0, s2 = 0;
    std::vector<long double> output;

    for (const auto sample : input)
    {
        const long double x = sample;
        const auto y = x * b0 + s1;
        output.push_back (y);
        // s1 needs the old s2, so it is updated first. In the other order the b2 term would reach
        // the output one sample early.
        s1 = x * b1 - y * a1 + s2;
        s2 = x * b2 - y * a2;
    }

    return output;
}

std::vector<float> noise (int length)
{
    std::mt19937 random (17u);
    std::uniform_real_distribution<float> distribution (-0.7f, 0.7f);
    std::vector<float> samples ((size_t) length);

    for (auto& x : samples)
        x = distribution (random);

    return samples;
}

std::vector<float> sine (int length, double frequency)
{
    std::vector<float> samples ((size_t) length);

    // The phase comes from the index in double instead of a running sum, so it does not drift over
    // the 144000 samples.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) i / rate));

    return samples;
}
} // namespace

TEST (DoublePrecisionIIR, LowCornerFiltersStayWithinTheFloatResolutionOfAnExactRun)
{
    // The tape stage's two low corners. Run in float, the same designs carry rounding noise of about
    // -60 dB (the high-pass on noise) and -75 dB (the shelf) against the exact run.
    const struct { const char* name; juce::dsp::IIR::Coefficients<float>::Ptr design; } filters[] = {
        { "10 Hz high-pass", juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 10.0f) },
        { "25 Hz low shelf", juce::dsp::IIR::Coefficients<float>::makeLowShelf (rate, 25.0f, 0.70710677f, 0.063095726f) } };

    const auto length = 3 * (int) rate;
    const struct { const char* name; std::vector<float> samples; } inputs[] = {
        { "noise", noise (length) }, { "40 Hz", sine (length, 40.0) }, { "1 kHz", sine (length, 1000.0) } };

    for (const auto& filter : filters)
    {
        for (const auto& input : inputs)
        {
            const auto expected = longDoubleReference (*filter.design, input.samples);

            // A new filter for each pairing, so no state is left from the previous input.
            DoublePrecisionIIR iir;
            iir.setCoefficients (*filter.design);
            iir.prepare ({ rate, (juce::uint32) blockSize, 2 });

            // Both channels carry the signal, the second negated, in host-sized blocks.
            juce::AudioBuffer<float> buffer (2, blockSize);
            double peak = 0.0, largestError = 0.0;

            // Only whole blocks are run: 144000 / 512 gives 281, and the last 128 samples of the
            // reference are not compared.
            for (int start = 0; start + blockSize <= length; start += blockSize)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    buffer.setSample (0, i, input.samples[(size_t) (start + i)]);
                    buffer.setSample (1, i, -input.samples[(size_t) (start + i)]);
                }

                iir.process (juce::dsp::AudioBlock<float> (buffer));

                for (int i = 0; i < blockSize; ++i)
                {
                    const auto reference = (double) expected[(size_t) (start + i)];
                    peak = std::max (peak, std::abs (reference));
                    // The filter is linear, so channel 1 should give the negated reference and
                    // adding it leaves the error. State mixed between the channels would show up
                    // here.
                    largestError = std::max ({ largestError, std::abs (buffer.getSample (0, i) - reference),
                                               std::abs (buffer.getSample (1, i) + reference) });
                }
            }

            // 1e-6 of the peak is -120 dB, well below the float runs' noise but above the rounding
            // of a float output sample, about 6e-8 of the peak at most.
            EXPECT_LT (largestError, 1.0e-6 * peak) << filter.name << ", " << input.name;
        }
    }
}

TEST (DoublePrecisionIIR, ChannelsBeyondTheSecondAreLeftAlone)
{
    DoublePrecisionIIR iir;
    iir.setCoefficients (*juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 10.0f));
    iir.prepare ({ rate, 4, 2 });

    juce::AudioBuffer<float> buffer (3, 4);

    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 4; ++i)
            buffer.setSample (c, i, 0.5f);

    iir.process (juce::dsp::AudioBlock<float> (buffer));

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (buffer.getSample (2, i), 0.5f);

    // Without this, a process() that did nothing at all would pass.
    EXPECT_NE (buffer.getSample (0, 3), 0.5f);
}

TEST (DoublePrecisionIIR, ResetClearsTheState)
{
    DoublePrecisionIIR iir;
    iir.setCoefficients (*juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, 10.0f));
    iir.prepare ({ rate, 8, 2 });

    juce::AudioBuffer<float> first (2, 8), second (2, 8);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            first.setSample (c, i, 0.25f * (float) (i + 1));

    // Copied before processing, which overwrites the first buffer with its output.
    second.makeCopyOf (first);
    iir.process (juce::dsp::AudioBlock<float> (first));
    iir.reset();
    iir.process (juce::dsp::AudioBlock<float> (second));

    // Equality is exact because the same input from the same cleared state repeats the same
    // operations.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (second.getSample (c, i), first.getSample (c, i));
}
