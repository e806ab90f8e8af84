#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Blends every channel with the mono sum of all channels, with equal-power weights.

    A change of the amount is spread over the next processed block by linear gain ramps.
*/
class CrosstalkMixer
{
public:
    CrosstalkMixer() = default;

    /** The amount to reach, 0 (channels apart) to 1 (every channel the mono sum). */
    void setAmount (float newAmount);

    /** Sizes the mono scratch for the largest block; the sample rate is not used. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** Mixes the buffer in place. A block longer than the prepared length is mixed in pieces of it. */
    void process (juce::AudioBuffer<float>& buffer);

private:
    void mixPiece (juce::AudioBuffer<float>& buffer, int start, int length, bool ramped, float directStart,
                   float directEnd, float monoStart, float monoEnd);

    float amount = 0.0f;
    float lastAmount = 0.0f;
    juce::AudioBuffer<float> monoBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrosstalkMixer)
};
