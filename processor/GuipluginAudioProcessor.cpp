#include "processor/GuipluginAudioProcessor.h"

#include "editor/GuipluginAudioProcessorEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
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

// The framework's stream reader trusts a state blob: it reserves room for as many children and as
// many bytes of a binary value as the blob claims, and loops over as many properties. Its string
// functions step over a character by the length that the first byte announces, while its decoder
// stops at the first byte that does not continue the character, so a sequence cut short leads them
// past the end of the string. A blob that would lead the framework there was not written by this
// plug-in and is refused like one that holds no tree. This walk follows the reader's own steps.

// A string passes when the framework's writer, which decodes it and encodes it again, gives back the
// same bytes: true of everything the framework writes (lone surrogates and code points above U+10FFFF
// included), false of a sequence cut short, a stray continuation byte or an overlong form, which
// would also come back as other bytes on the next save. text[size] is its terminating zero.
bool survivesRewriting (const char* text, size_t size)
{
    juce::HeapBlock<char> rewritten (size + 1, true);
    juce::CharPointer_UTF8 (rewritten.get()).writeWithDestByteLimit (juce::CharPointer_UTF8 (text), size + 1);
    return std::memcmp (rewritten.get(), text, size + 1) == 0;
}

class StateBlobCheck
{
public:
    StateBlobCheck (const void* data, size_t size) : in (data, size, false) {}

    bool isSafe() { return treeIsSafe (0); }

private:
    static constexpr int maximumDepth = 64;

    bool countFits (int count) { return count <= (int) in.getNumBytesRemaining(); }

    bool stringIsSafe (bool& isEmpty)
    {
        juce::MemoryOutputStream bytes;

        for (auto c = in.readByte(); c != 0; c = in.readByte())
            bytes.writeByte (c);

        isEmpty = bytes.getDataSize() == 0;
        bytes.writeByte (0);
        return survivesRewriting (static_cast<const char*> (bytes.getData()), bytes.getDataSize() - 1);
    }

    bool valueIsSafe (int depth)
    {
        const auto numBytes = in.readCompressedInt();

        if (numBytes <= 0)
            return true;

        switch (in.readByte())
        {
            case 1: in.skipNextBytes (4); return true;             // int
            case 2: case 3: return true;                           // bool
            case 4: case 6: in.skipNextBytes (8); return true;     // double, int64
            case 5:                                                // string
            {
                juce::MemoryBlock bytes;
                in.readIntoMemoryBlock (bytes, numBytes - 1);
                bytes.append ("", 1);
                const auto* text = static_cast<const char*> (bytes.getData());
                return survivesRewriting (text, std::strlen (text)); // the string ends at its first zero
            }
            case 7:                                                // array
            {
                const auto count = in.readCompressedInt();

                if (depth >= maximumDepth || ! countFits (count))
                    return false;

                for (int i = 0; i < count; ++i)
                    if (! valueIsSafe (depth + 1))
                        return false;

                return true;
            }
            case 8:                                                // binary
                if (! countFits (numBytes - 1))
                    return false;

                in.skipNextBytes (numBytes - 1);
                return true;
            default: in.skipNextBytes (numBytes - 1); return true; // unknown kinds
        }
    }

    bool treeIsSafe (int depth)
    {
        bool typeIsEmpty = false;

        if (! stringIsSafe (typeIsEmpty) || depth > maximumDepth)
            return false;

        if (typeIsEmpty)
            return true; // the reader stops here without a tree

        const auto numProperties = in.readCompressedInt();

        if (numProperties < 0)
            return true;

        if (! countFits (numProperties))
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            bool nameIsEmpty = false;

            if (! stringIsSafe (nameIsEmpty) || (! nameIsEmpty && ! valueIsSafe (depth)))
                return false;
        }

        const auto numChildren = in.readCompressedInt();

        if (! countFits (numChildren))
            return false;

        for (int i = 0; i < numChildren && ! in.isExhausted(); ++i)
            if (! treeIsSafe (depth + 1))
                return false;

        return true;
    }

    juce::MemoryInputStream in;
};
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

    layout.add (makeFloat ("biasKnob", "Bias Knob", range (0.0f, 0.5f, 0.00001f, 1.0f), 0.0f));
    layout.add (makeFloat ("compKnob", "Comp Knob", range (0.0f, 10.0f, 0.001f, 1.0f), 0.0f));
    layout.add (makeFloat ("crosstalkKnob", "Crosstalk Knob", range (0.0f, 1.0f, 0.001f, 1.0f), 0.0f));
    layout.add (makeFloat ("lpfKnob", "Low Pass Knob", range (20.0f, 20000.0f, 0.001f, 0.22f), 20000.0f));
    layout.add (makeFloat ("hpfKnob", "High Pass Knob", range (20.0f, 20000.0f, 0.001f, 0.22f), 20.0f));
    layout.add (makeFloat ("inputGainKnob", "Input Gain Knob", range (-24.0f, 24.0f, 0.001f, 1.0f), 0.0f));
    layout.add (makeFloat ("outputGainKnob", "Output Gain Knob", range (-24.0f, 24.0f, 0.001f, 1.0f), 0.0f));

    layout.add (makeBool ("speedPower", "Speed", true));
    layout.add (makeBool ("gainlockPower", "GainLock", true));
    layout.add (makeBool ("powerPower", "Main Power", true));
    layout.add (makeBool ("typeAbutton", "Type A", true));
    layout.add (makeBool ("typeBbutton", "Type B", false));
    layout.add (makeBool ("typeCbutton", "Type C", false));
    layout.add (makeBool ("typeDbutton", "Type D", false));
    layout.add (makeBool ("typeEbutton", "Type E", false));
    layout.add (makeBool ("typeFbutton", "Type F", false));

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "os", 0 }, "OverSampling", oversamplingChoices, 0,
        juce::AudioParameterChoiceAttributes().withLabel ("Oversampling Factor")));

    return layout;
}

const juce::String GuipluginAudioProcessor::getName() const { return "CorvalinPro"; }

void GuipluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    hostMaximumBlockSize = samplesPerBlock;

    const auto index = juce::roundToInt (valueTreeState->getRawParameterValue ("os")->load());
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
        const auto inputDb = valueTreeState->getRawParameterValue ("inputGainKnob")->load();
        const auto outputDb = valueTreeState->getRawParameterValue ("outputGainKnob")->load();
        const bool gainLockOn = valueTreeState->getRawParameterValue ("gainlockPower")->load() != 0.0f;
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

    const auto totalNumInputChannels = getTotalNumInputChannels();
    const auto totalNumOutputChannels = getTotalNumOutputChannels();
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = totalNumInputChannels; channel < totalNumOutputChannels; ++channel)
        buffer.clear (channel, 0, numSamples);

    auto raw = [this] (const char* id) { return valueTreeState->getRawParameterValue (id)->load(); };

    const auto oversamplingIndex = juce::roundToInt (raw ("os"));

    // The re-preparation keeps the host's own largest size: no piece is longer.
    if (oversamplingIndex != currentOversamplingIndex)
        prepareToPlay (getSampleRate(), hostMaximumBlockSize);

    lowPassFilter.setMode (juce::dsp::LadderFilterMode::LPF12);
    highPassFilter.setMode (juce::dsp::LadderFilterMode::HPF12);

    const bool typeOn[] = { raw ("typeAbutton") != 0.0f, raw ("typeBbutton") != 0.0f, raw ("typeCbutton") != 0.0f,
                            raw ("typeDbutton") != 0.0f, raw ("typeEbutton") != 0.0f, raw ("typeFbutton") != 0.0f };
    const bool powerOn = raw ("powerPower") != 0.0f;
    const bool gainLockOn = raw ("gainlockPower") != 0.0f;
    const int speedIndex = raw ("speedPower") != 0.0f ? 1 : 0;
    const float crosstalk = raw ("crosstalkKnob");

    tapeMachineBank.setOversamplingIndex (oversamplingIndex);
    tapeMachineBank.setModelMode (2);

    // Set also while power is off, so the first powered block ramps from the last processed amount.
    crosstalkMixer.setAmount (crosstalk);

    // The last type button that is on wins; with none on the bank keeps its machine.
    for (int type = 0; type < 6; ++type)
        if (typeOn[type])
            tapeMachineBank.selectMachine (type, speedIndex);

    const bool flipPolarity = typeOn[3] || typeOn[4] || typeOn[5];

    const float bias = raw ("biasKnob");
    const float lowPassHz = raw ("lpfKnob");
    const float highPassHz = raw ("hpfKnob");
    const float inputGainDb = raw ("inputGainKnob");
    inputGain.setGainDecibels (inputGainDb);

    const float outputGainDb = raw ("outputGainKnob");
    outputGain.setGainDecibels (outputGainDb);

    const float compAmount = raw ("compKnob");

    // The threshold is fixed at 0 dB: the comp amount drives the compressor into it and takes it back.
    compressor.setSidechainEnabled (false);
    compressor.setAttackIndex (1);
    compressor.setRatioIndex (6);
    compressor.setReleaseIndex (0);
    compressor.setInputGainDb (compAmount - inputGainDb);
    compressor.setOutputGainDb (inputGainDb - compAmount);

    lowPassFilter.setCutoffFrequencyHz (lowPassHz);
    lowPassFilter.setResonance (0.0f);
    highPassFilter.setCutoffFrequencyHz (highPassHz);
    highPassFilter.setResonance (0.0f);

    // Gain lock sets a second target within the block, so the output ramp restarts every such block.
    outputGain.setGainDecibels (gainLockOn ? outputGainDb - inputGainDb : outputGainDb);

    if (! powerOn)
        return;

    const auto drive = (float) ((double) bias + 0.9);

    // A NaN or infinite sample from the host would stay in the filters' and the oversampler's
    // state for good; it enters the chain as silence instead.
    for (int channel = 0; channel < totalNumOutputChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    juce::dsp::AudioBlock<float> block (buffer);
    juce::dsp::ProcessContextReplacing<float> context (block);

    inputGain.process (context);

    // At their end stops the filters are skipped, not run at the limit frequency.
    if (lowPassHz < 20000.0f)
        lowPassFilter.process (context);

    if (highPassHz > 20.0f)
        highPassFilter.process (context);

    auto oversampledBlock = oversampler->processSamplesUp (block);
    const auto exponent = (float) (1.0 / ((double) drive * 2.2));
    const auto makeup = std::exp (exponent);
    const auto oversampledLength = oversampledBlock.getNumSamples();
    const bool saturate = drive > 1.0f;

    auto saturateSample = [drive, makeup] (float& x)
    {
        const float y = std::atan (x * drive) * 0.63661975f;
        x = y * makeup;
    };

    if (totalNumOutputChannels >= 2)
    {
        auto* left = oversampledBlock.getChannelPointer (0);
        auto* right = oversampledBlock.getChannelPointer (1);

        for (size_t i = 0; i < oversampledLength; ++i)
        {
            if (flipPolarity)
            {
                left[i] = -left[i];
                right[i] = -right[i];
            }

            if (compAmount > 0.0f)
                compressor.processStereo (&left[i], &right[i], 0.0f);

            if (saturate)
            {
                saturateSample (left[i]);
                saturateSample (right[i]);
            }
        }
    }
    else
    {
        auto* mono = oversampledBlock.getChannelPointer (0);

        for (size_t i = 0; i < oversampledLength; ++i)
        {
            if (compAmount > 0.0f)
                compressor.processMono (&mono[i], 0.0f);

            if (saturate)
                saturateSample (mono[i]);
        }
    }

    oversampler->processSamplesDown (block);

    // The tape-machine bank, then the crosstalk mixer, at the host rate.
    tapeMachineBank.process (buffer);
    crosstalkMixer.process (buffer);

    outputGain.process (context);

    // The meters show the oversampled signal as it stood after the saturation; down-sampling leaves it intact.
    const auto* meterLeft = oversampledBlock.getChannelPointer (0);
    const auto* meterRight = oversampledBlock.getChannelPointer (totalNumOutputChannels >= 2 ? 1 : 0);
    auto& leftFollower = *levelFollowers[0];
    auto& rightFollower = *levelFollowers[1];

    // Nothing synchronises between one sample's stores and the next, so a reader could always
    // have seen just the block's last pair: storing only that pair is the same to any reader and
    // spares two fenced stores per oversampled sample.
    if (oversampledLength > 0)
    {
        float left = 0.0f, right = 0.0f;

        for (size_t i = 0; i < oversampledLength; ++i)
        {
            left = leftFollower.process (meterLeft[i] / 1.5f);
            right = rightFollower.process (meterRight[i] / 1.5f);
        }

        meterLevelsLeft.store (left, std::memory_order_seq_cst);
        meterLevelsRight.store (right, std::memory_order_seq_cst);
    }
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

    if (! StateBlobCheck (data, (size_t) sizeInBytes).isSafe())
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
