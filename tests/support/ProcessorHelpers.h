#pragma once

#include "processor/GuipluginAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <cstring>
#include <random>

namespace corvalin::test
{
inline float raw (GuipluginAudioProcessor& processor, const char* id)
{
    return processor.getValueTreeState().getRawParameterValue (id)->load();
}

/** Prepares as the plug-in clients do: the processor learns the rate before its preparation. */
inline void prepareLikeAHost (juce::AudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

/** Moves a parameter as the host would, by its plain value. */
inline void setPlain (GuipluginAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Asks for the same mono (1) or stereo (2) layout on input and output; false where it is refused. */
inline bool useChannels (juce::AudioProcessor& processor, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    return processor.setBusesLayout ({ { set }, { set } });
}

/** Every stage doing work: saturation, compressor, crosstalk, both filters inside their ranges, both gains. */
inline void activateEveryStage (GuipluginAudioProcessor& processor)
{
    setPlain (processor, ParameterIds::biasKnob, 0.3f);
    setPlain (processor, ParameterIds::compKnob, 5.0f);
    setPlain (processor, ParameterIds::crosstalkKnob, 0.5f);
    setPlain (processor, ParameterIds::lpfKnob, 9000.0f);
    setPlain (processor, ParameterIds::hpfKnob, 60.0f);
    setPlain (processor, ParameterIds::inputGainKnob, 3.0f);
    setPlain (processor, ParameterIds::outputGainKnob, -2.0f);
}

/** Runs the message loop until the parameter tree has copied every value into its state tree. */
inline void flushParametersToState (GuipluginAudioProcessor& processor)
{
    auto& state = processor.getValueTreeState().state;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        bool allCopied = true;

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                allCopied = allCopied
                            && (float) state.getChildWithProperty ("id", ranged->paramID).getProperty ("value")
                                   == raw (processor, ranged->paramID.toRawUTF8());

        if (allCopied)
            return;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

inline juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline juce::AudioBuffer<float> noiseBuffer (int channels, int samples, float amplitude = 0.5f, unsigned seed = 1)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> distribution (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, distribution (random));

    return buffer;
}

inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace corvalin::test
