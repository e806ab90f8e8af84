#include "processor/GuipluginAudioProcessor.h"
#include "processor/ParameterIds.h"

#include "editor/GuipluginAudioProcessorEditor.h"
#include "processor/StateBlobCheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The saturation's drive is the bias plus this, so it starts saturating just above a bias of 0.1.
constexpr double driveAtZeroBias = 0.9;
// The makeup factor is exp (1 / (drive * makeupExponentScale)).
constexpr double makeupExponentScale = 2.2;
// 2/pi rounded to float: scales atan's output to plus or minus 1.
constexpr float twoOverPi = 0.63661975f;
// The level followers see the oversampled signal divided by this.
constexpr float meterScale = 1.5f;

// The compressor's fixed settings; only its gains follow the comp knob.
constexpr int compressorAttackIndex = 1;
constexpr int compressorRatioIndex = 6;
constexpr int compressorReleaseIndex = 0;

// The hysteresis solver the tape machines run: Newton-Raphson in four steps.
constexpr int tapeModelMode = 2;

// The filters' end stops, where they are skipped.
constexpr float lowPassOpenHz = 20000.0f;
constexpr float highPassOpenHz = 20.0f;

juce::NormalisableRange<float> range (float start, float end, float interval, float skew)
{
    return { start, end, interval, skew, false };
}

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name,
                                                      juce::NormalisableRange<float> r, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name, r, defaultValue,
                                                        juce::AudioParameterFloatAttributes().withLabel (id));
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const char* id, const char* name, bool defaultValue)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, name, defaultValue,
                                                       juce::AudioParameterBoolAttributes().withLabel (id));
}
} // namespace

GuipluginAudioProcessor::GuipluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    oversamplingChoices.add ("off");
    oversamplingChoices.add ("2x");
    oversamplingChoices.add ("4x");
    oversamplingChoices.add ("8x");

    // The layout copies oversamplingChoices, so it is made only now.
    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "TapeMachine",
                                                                           generateLayout());

    // Last: it sets the preset properties on the state and may save the "Default" preset at once.
    presetManager = std::make_unique<ProcessorPresetManager> (*this, *valueTreeState, getPresetFolder(), ".vtz");
}

GuipluginAudioProcessor::~GuipluginAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout GuipluginAudioProcessor::generateLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeFloat (ParameterIds::biasKnob, "Bias Knob", range (0.0f, 0.5f, 0.00001f, 1.0f), 0.0f));
    layout.add (makeFloat (ParameterIds::compKnob, "Comp Knob", range (0.0f, 10.0f, 0.001f, 1.0f), 0.0f));
    layout.add (makeFloat (ParameterIds::crosstalkKnob, "Crosstalk Knob", range (0.0f, 1.0f, 0.001f, 1.0f), 0.0f));
    layout.add (makeFloat (ParameterIds::lpfKnob, "Low Pass Knob", range (20.0f, 20000.0f, 0.001f, 0.22f), 20000.0f));
    layout.add (makeFloat (ParameterIds::hpfKnob, "High Pass Knob", range (20.0f, 20000.0f, 0.001f, 0.22f), 20.0f));
    layout.add (makeFloat (ParameterIds::inputGainKnob, "Input Gain Knob", range (-24.0f, 24.0f, 0.001f, 1.0f), 0.0f));
    layout.add (
        makeFloat (ParameterIds::outputGainKnob, "Output Gain Knob", range (-24.0f, 24.0f, 0.001f, 1.0f), 0.0f));

    layout.add (makeBool (ParameterIds::speedPower, "Speed", true));
    layout.add (makeBool (ParameterIds::gainlockPower, "GainLock", true));
    layout.add (makeBool (ParameterIds::powerPower, "Main Power", true));
    layout.add (makeBool (ParameterIds::typeAbutton, "Type A", true));
    layout.add (makeBool (ParameterIds::typeBbutton, "Type B", false));
    layout.add (makeBool (ParameterIds::typeCbutton, "Type C", false));
    layout.add (makeBool (ParameterIds::typeDbutton, "Type D", false));
    layout.add (makeBool (ParameterIds::typeEbutton, "Type E", false));
    layout.add (makeBool (ParameterIds::typeFbutton, "Type F", false));

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { ParameterIds::os, 0 }, "OverSampling", oversamplingChoices, 0,
        juce::AudioParameterChoiceAttributes().withLabel ("Oversampling Factor")));

    return layout;
}

const juce::String GuipluginAudioProcessor::getName() const { return "CorvalinPro"; }

void GuipluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hostMaximumBlockSize = samplesPerBlock;

    const auto index = juce::roundToInt (valueTreeState->getRawParameterValue (ParameterIds::os)->load());
    const auto numChannels = (size_t) getTotalNumOutputChannels();

    auto newOversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        numChannels, (size_t) index, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler = std::move (newOversampler);
    oversampler->initProcessing ((size_t) samplesPerBlock);
    currentOversamplingIndex = index;

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) numChannels };

    lowPassFilter.reset();
    lowPassFilter.prepare (spec);
    highPassFilter.reset();
    highPassFilter.prepare (spec);

    const bool firstPreparation = levelFollowers[0] == nullptr;

    // Made once; a later preparation re-times them, which restarts their envelopes from 0.
    if (firstPreparation)
    {
        for (auto& follower : levelFollowers)
            follower = std::make_unique<LevelFollower> ((float) sampleRate);
    }
    else
    {
        for (auto& follower : levelFollowers)
            follower->setSampleRate ((float) sampleRate);
    }

    tapeMachineBank.prepare (sampleRate, samplesPerBlock);
    crosstalkMixer.prepare (sampleRate, samplesPerBlock);

    setLatencySamples ((int) oversampler->getLatencyInSamples());

    // A new gain stage stands at 0, so the first block would fade in from silence. Give both
    // stages the targets the parameters ask for before they settle on them.
    if (firstPreparation)
    {
        const auto inputDb = valueTreeState->getRawParameterValue (ParameterIds::inputGainKnob)->load();
        const auto outputDb = valueTreeState->getRawParameterValue (ParameterIds::outputGainKnob)->load();
        const bool gainLockOn = valueTreeState->getRawParameterValue (ParameterIds::gainlockPower)->load() != 0.0f;
        inputGain.setGainDecibels (inputDb);
        outputGain.setGainDecibels (gainLockOn ? outputDb - inputDb : outputDb);
    }

    inputGain.prepare (spec);
    inputGain.setRampDurationSeconds (0.02);
    outputGain.prepare (spec);
    outputGain.setRampDurationSeconds (0.02);

    isPrepared = true;
}

void GuipluginAudioProcessor::releaseResources() { isPrepared = false; }

void GuipluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! isPrepared)
        return;

    const auto numSamples = buffer.getNumSamples();

    if (numSamples <= hostMaximumBlockSize || hostMaximumBlockSize <= 0)
    {
        processPreparedSize (buffer);
        return;
    }

    // A host that breaks its own largest block size gets the block processed in pieces of that
    // size, exactly as if it had sent them one by one. A buffer referring to the host's channels
    // keeps its few pointers in place, so this allocates nothing.
    for (int start = 0; start < numSamples; start += hostMaximumBlockSize)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        juce::jmin (hostMaximumBlockSize, numSamples - start));
        processPreparedSize (piece);
    }
}

void GuipluginAudioProcessor::processPreparedSize (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    clearUnusedOutputs (buffer);

    const auto settings = readBlockSettings();

    // The re-preparation keeps the host's own largest size: no piece is longer.
    if (settings.oversamplingIndex != currentOversamplingIndex)
        prepareToPlay (getSampleRate(), hostMaximumBlockSize);

    configureStages (settings);

    if (! settings.powerOn)
        return;

    replaceNonFiniteSamples (buffer);

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);

    inputGain.process (context);

    // At their end stops the filters are skipped, not run at the limit frequency.
    if (settings.lowPassHz < lowPassOpenHz)
        lowPassFilter.process (context);

    if (settings.highPassHz > highPassOpenHz)
        highPassFilter.process (context);

    auto oversampledBlock = oversampler->processSamplesUp (block);

    if (getTotalNumOutputChannels() >= 2)
        processDriveStage<2> (oversampledBlock, settings);
    else
        processDriveStage<1> (oversampledBlock, settings);

    oversampler->processSamplesDown (block);

    tapeMachineBank.process (buffer);
    crosstalkMixer.process (buffer);

    outputGain.process (context);

    // The meters show the oversampled signal as it stood after the saturation; down-sampling leaves it intact.
    feedMeters (oversampledBlock);
}

void GuipluginAudioProcessor::clearUnusedOutputs (juce::AudioBuffer<float>& buffer) const
{
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

GuipluginAudioProcessor::BlockSettings GuipluginAudioProcessor::readBlockSettings() const
{
    auto raw = [this] (const char* id) { return valueTreeState->getRawParameterValue (id)->load(); };
    auto isOn = [&raw] (const char* id) { return raw (id) != 0.0f; };

    // One load per parameter, in the order the chain first needs them.
    BlockSettings settings;
    settings.oversamplingIndex = juce::roundToInt (raw (ParameterIds::os));
    for (size_t type = 0; type < settings.typeOn.size(); ++type)
        settings.typeOn[type] = isOn (ParameterIds::typeButtons[type]);
    settings.powerOn = isOn (ParameterIds::powerPower);
    settings.gainLockOn = isOn (ParameterIds::gainlockPower);
    settings.speedIndex = isOn (ParameterIds::speedPower) ? 1 : 0;
    settings.crosstalk = raw (ParameterIds::crosstalkKnob);
    settings.bias = raw (ParameterIds::biasKnob);
    settings.lowPassHz = raw (ParameterIds::lpfKnob);
    settings.highPassHz = raw (ParameterIds::hpfKnob);
    settings.inputGainDb = raw (ParameterIds::inputGainKnob);
    settings.outputGainDb = raw (ParameterIds::outputGainKnob);
    settings.compAmount = raw (ParameterIds::compKnob);
    return settings;
}

void GuipluginAudioProcessor::configureStages (const BlockSettings& settings)
{
    lowPassFilter.setMode (juce::dsp::LadderFilterMode::LPF12);
    highPassFilter.setMode (juce::dsp::LadderFilterMode::HPF12);

    tapeMachineBank.setOversamplingIndex (settings.oversamplingIndex);
    tapeMachineBank.setModelMode (tapeModelMode);

    // Set also while power is off, so the first powered block ramps from the last processed amount.
    crosstalkMixer.setAmount (settings.crosstalk);

    // The last type button that is on wins; with none on the bank keeps its machine.
    for (int type = 0; type < (int) settings.typeOn.size(); ++type)
        if (settings.typeOn[(size_t) type])
            tapeMachineBank.selectMachine (type, settings.speedIndex);

    inputGain.setGainDecibels (settings.inputGainDb);
    outputGain.setGainDecibels (settings.outputGainDb);

    // The threshold is fixed at 0 dB: the comp amount drives the compressor into it and takes it back.
    compressor.setSidechainEnabled (false);
    compressor.setAttackIndex (compressorAttackIndex);
    compressor.setRatioIndex (compressorRatioIndex);
    compressor.setReleaseIndex (compressorReleaseIndex);
    compressor.setInputGainDb (settings.compAmount - settings.inputGainDb);
    compressor.setOutputGainDb (settings.inputGainDb - settings.compAmount);

    lowPassFilter.setCutoffFrequencyHz (settings.lowPassHz);
    lowPassFilter.setResonance (0.0f);
    highPassFilter.setCutoffFrequencyHz (settings.highPassHz);
    highPassFilter.setResonance (0.0f);

    // Gain lock sets a second target within the block, so the output ramp restarts every such block.
    outputGain.setGainDecibels (settings.gainLockOn ? settings.outputGainDb - settings.inputGainDb
                                                    : settings.outputGainDb);
}

void GuipluginAudioProcessor::replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) const
{
    // A NaN or infinite sample from the host would stay in the filters' and the oversampler's
    // state for good; it enters the chain as silence instead.
    for (int channel = 0; channel < getTotalNumOutputChannels(); ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

template <int numChannels>
void GuipluginAudioProcessor::processDriveStage (juce::dsp::AudioBlock<float>& oversampledBlock,
                                                 const BlockSettings& settings)
{
    static_assert (numChannels == 1 || numChannels == 2);

    // Both in double precision, then rounded to float.
    const auto drive = (float) ((double) settings.bias + driveAtZeroBias);
    const auto makeup = std::exp ((float) (1.0 / ((double) drive * makeupExponentScale)));
    const bool saturate = drive > 1.0f;
    const bool compress = settings.compAmount > 0.0f;

    // Only the stereo path flips polarity.
    const bool flipPolarity = numChannels == 2 && (settings.typeOn[3] || settings.typeOn[4] || settings.typeOn[5]);

    auto saturateSample = [drive, makeup] (float& x)
    {
        const float y = std::atan (x * drive) * twoOverPi;
        x = y * makeup;
    };

    auto* left = oversampledBlock.getChannelPointer (0);
    auto* right = oversampledBlock.getChannelPointer (numChannels - 1);

    for (size_t i = 0; i < oversampledBlock.getNumSamples(); ++i)
    {
        if constexpr (numChannels == 2)
        {
            if (flipPolarity)
            {
                left[i] = -left[i];
                right[i] = -right[i];
            }

            if (compress)
                compressor.processStereo (&left[i], &right[i], 0.0f);

            if (saturate)
            {
                saturateSample (left[i]);
                saturateSample (right[i]);
            }
        }
        else
        {
            if (compress)
                compressor.processMono (&left[i], 0.0f);

            if (saturate)
                saturateSample (left[i]);
        }
    }
}

void GuipluginAudioProcessor::feedMeters (const juce::dsp::AudioBlock<float>& oversampledBlock)
{
    const auto length = oversampledBlock.getNumSamples();

    if (length == 0)
        return;

    const auto* meterLeft = oversampledBlock.getChannelPointer (0);
    const auto* meterRight = oversampledBlock.getChannelPointer (getTotalNumOutputChannels() >= 2 ? 1 : 0);
    auto& leftFollower = *levelFollowers[0];
    auto& rightFollower = *levelFollowers[1];

    // Nothing synchronises between one sample's stores and the next, so a reader could always
    // have seen just the block's last pair: storing only that pair is the same to any reader and
    // spares two fenced stores per oversampled sample.
    float left = 0.0f, right = 0.0f;

    for (size_t i = 0; i < length; ++i)
    {
        left = leftFollower.process (meterLeft[i] / meterScale);
        right = rightFollower.process (meterRight[i] / meterScale);
    }

    meterLevelsLeft.store (left, std::memory_order_seq_cst);
    meterLevelsRight.store (right, std::memory_order_seq_cst);
}

double GuipluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool GuipluginAudioProcessor::acceptsMidi() const { return false; }
bool GuipluginAudioProcessor::producesMidi() const { return false; }
bool GuipluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* GuipluginAudioProcessor::createEditor()
{
    return new GuipluginAudioProcessorEditor (*this);
}

bool GuipluginAudioProcessor::hasEditor() const { return true; }

int GuipluginAudioProcessor::getNumPrograms() { return 1; }
int GuipluginAudioProcessor::getCurrentProgram() { return 0; }
void GuipluginAudioProcessor::setCurrentProgram (int) {}
const juce::String GuipluginAudioProcessor::getProgramName (int) { return {}; }
void GuipluginAudioProcessor::changeProgramName (int, const juce::String&) {}

void GuipluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The copy holds the values the parameters have now: the parameter tree copies pending values
    // into its state first, under its own lock, which its timer takes too. That lock never waits for
    // the message thread, so a host may ask on any thread, even while its main thread waits for it.
    juce::MemoryOutputStream stream (destData, false);
    valueTreeState->copyState().writeToStream (stream);
}

void GuipluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    if (! isSafeStateBlob (data, (size_t) sizeInBytes))
        return;

    auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);

    if (! tree.isValid())
        return;

    // A parameter the blob does not mention keeps its value. The framework would append an entry
    // without a value for it and so reset it to its default; this entry carries the current value.
    // The entries go in the order in which the framework appends them, its own: sorted by id.
    std::vector<juce::RangedAudioParameter*> parameters;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            parameters.push_back (ranged);

    std::sort (parameters.begin(), parameters.end(),
               [] (const auto* a, const auto* b) { return a->paramID.compare (b->paramID) < 0; });

    for (auto* parameter : parameters)
    {
        if (! tree.getChildWithProperty ("id", parameter->paramID).isValid())
        {
            juce::ValueTree entry ("PARAM");
            entry.setProperty ("id", parameter->paramID, nullptr);
            entry.setProperty ("value", (double) valueTreeState->getRawParameterValue (parameter->paramID)->load(),
                               nullptr);
            tree.appendChild (entry, nullptr);
        }
    }

    // Under the parameter tree's lock, as getStateInformation reads it.
    valueTreeState->replaceState (tree);
}

bool GuipluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorValueTreeState& GuipluginAudioProcessor::getValueTreeState() { return *valueTreeState; }
ProcessorPresetManager& GuipluginAudioProcessor::getPresetManager() { return *presetManager; }

juce::File GuipluginAudioProcessor::getPresetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Quillmark/Presets/CorvalinPro/");
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new GuipluginAudioProcessor(); }
