/*
 * Mixes each channel with a mono sum, using weights whose squares add up to one. process picks
 * constant gains or a ramp, splits the block into pieces that fit the scratch buffer and hands
 * each to mixPiece. prepare must come first, since it sizes that scratch.
 */
#include "dsp/CrosstalkMixer.h"

#include <cmath>

// Only stores the target. It must lie within 0 to 1, or one of the square roots in process becomes
// NaN.
void CrosstalkMixer::setAmount (float newAmount) { amount = newAmount; }

void CrosstalkMixer::prepare (double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (sampleRate);
    monoBuffer.setSize (1, maximumBlockSize);
}

void CrosstalkMixer::process (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto pieceLength = monoBuffer.getNumSamples();

    // Without scratch nothing can be mixed; the block passes and a pending ramp stays pending.
    if (numSamples > 0 && (pieceLength == 0 || monoBuffer.getNumChannels() == 0))
        return;

    // At an amount of 0.5 both weights are about 0.707; at 0 the channel passes unchanged.
    const auto direct = std::sqrt (1.0f - amount);
    const auto mono = std::sqrt (amount);

    if (amount == lastAmount)
    {
        for (int start = 0; start < numSamples; start += pieceLength)
            mixPiece (buffer, start, juce::jmin (pieceLength, numSamples - start), false, direct, direct, mono, mono);

        return;
    }

    const auto previousDirect = std::sqrt (1.0f - lastAmount);
    const auto previousMono = std::sqrt (lastAmount);

    // Each piece carries its share of one ramp over the whole block.
    auto rampAt = [numSamples] (float from, float to, int sample)
    { return sample == numSamples ? to : from + (float) sample * (to - from) / (float) numSamples; };

    // With 1000 samples and a scratch of 512, the pieces are 0 to 512 and 512 to 1000. The first
    // ends on the gains the second starts with, so the ramp has no step.
    for (int start = 0; start < numSamples; start += pieceLength)
    {
        const auto end = juce::jmin (start + pieceLength, numSamples);
        mixPiece (buffer, start, end - start, true, rampAt (previousDirect, direct, start),
                  rampAt (previousDirect, direct, end), rampAt (previousMono, mono, start),
                  rampAt (previousMono, mono, end));
    }

    lastAmount = amount;
}

void CrosstalkMixer::mixPiece (juce::AudioBuffer<float>& buffer, int start, int length, bool ramped,
                               float directStart, float directEnd, float monoStart, float monoEnd)
{
    const auto numChannels = buffer.getNumChannels();

    // The mono sum is taken before any channel changes, so every channel receives the same signal.
    monoBuffer.clear();

    // The factor 0.5 keeps two identical channels at their own level in the sum.
    for (int channel = 0; channel < numChannels; ++channel)
        monoBuffer.addFrom (0, 0, buffer, channel, start, length, 0.5f);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (ramped)
        {
            buffer.applyGainRamp (channel, start, length, directStart, directEnd);
            buffer.addFromWithRamp (channel, start, monoBuffer.getReadPointer (0), length, monoStart, monoEnd);
        }
        else
        {
            buffer.applyGain (channel, start, length, directStart);
            buffer.addFrom (channel, start, monoBuffer, 0, 0, length, monoStart);
        }
    }
}
