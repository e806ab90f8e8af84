#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/CompressorProcessor.h"
#include "dsp/CrosstalkMixer.h"
#include "dsp/LevelFollower.h"
#include "dsp/TapeMachineBank.h"
#include "presets/ProcessorPresetManager.h"

#include <array>
#include <atomic>
#include <memory>

class GuipluginAudioProcessor : public juce::AudioProcessor
{
public:
    GuipluginAudioProcessor();
    ~GuipluginAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // Declaring this overload hides the base class's double-precision one, so the using
    // declaration below brings that back into view.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getValueTreeState();
    ProcessorPresetManager& getPresetManager();
    juce::AudioProcessorValueTreeState::ParameterLayout generateLayout();
    static juce::File getPresetFolder();

    // Each channel is atomic on its own, not as a pair: a reader may see a new left level beside
    // an older right one.
    std::atomic<float> meterLevelsLeft { 0.0f };
    std::atomic<float> meterLevelsRight { 0.0f };

private:
    // Never prepared: it keeps the timing it is built with.
    CompressorProcessor<float> compressor;

public:
    // Members are built in declaration order, so this list already exists when valueTreeState is
    // initialised. Keep it above.
    juce::StringArray oversamplingChoices;

private:
    // Destroyed after presetManager, because members go in reverse order of declaration. Swapping
    // the two would reverse that.
    std::unique_ptr<juce::AudioProcessorValueTreeState> valueTreeState;
    std::unique_ptr<ProcessorPresetManager> presetManager;

    juce::dsp::LadderFilter<float> lowPassFilter;
    juce::dsp::LadderFilter<float> highPassFilter;

    // -1 matches no entry of a choice list, and oversampler is null until one is created.
    int currentOversamplingIndex = -1;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
    std::array<std::unique_ptr<LevelFollower>, 2> levelFollowers; // left, right

    juce::dsp::Gain<float> inputGain;
    juce::dsp::Gain<float> outputGain;

    TapeMachineBank tapeMachineBank;
    CrosstalkMixer crosstalkMixer;

    std::atomic<bool> isPrepared { false };

    // The largest block of the host's last preparation: every buffer is made for it, so a
    // re-preparation from processBlock keeps it and a longer block runs in pieces of this size.
    int hostMaximumBlockSize = 0;

    /** The parameter values one block runs with. */
    struct BlockSettings
    {
        int oversamplingIndex = 0;
        std::array<bool, 6> typeOn {}; // A to F
        bool powerOn = false;
        bool gainLockOn = false;
        int speedIndex = 0;
        float crosstalk = 0.0f;
        float bias = 0.0f;
        float lowPassHz = 0.0f;
        float highPassHz = 0.0f;
        float inputGainDb = 0.0f;
        float outputGainDb = 0.0f;
        float compAmount = 0.0f;
    };

    /** The whole chain on a block of at most hostMaximumBlockSize samples. */
    void processPreparedSize (juce::AudioBuffer<float>& buffer);

    // The chain's steps, in the order processPreparedSize runs them.
    void clearUnusedOutputs (juce::AudioBuffer<float>& buffer) const;
    BlockSettings readBlockSettings() const;
    void configureStages (const BlockSettings& settings);
    void replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) const;

    /** Polarity flip, compressor and saturation on the oversampled block, sample by sample. */
    template <int numChannels>
    void processDriveStage (juce::dsp::AudioBlock<float>& oversampledBlock, const BlockSettings& settings);

    void feedMeters (const juce::dsp::AudioBlock<float>& oversampledBlock);

    friend struct GuipluginAudioProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuipluginAudioProcessor)
};
