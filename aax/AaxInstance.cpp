/*
 * Runs one processor for the host, from its creation by plug-in id to its release. create picks
 * the channel layout, the constructor lists the parameters, initialise applies the layout and
 * prepares the processor, and process then accepts audio until uninitialise clears isPrepared.
 * Building, preparing, saving, restoring and destroying the processor happen under the message
 * manager lock, while process takes the processor's callback lock. Saving needs two calls in
 * order: getChunkSize makes a snapshot and getChunk hands it over.
 */
#include "aax/AaxInstance.h"

#include "aax/AaxLayouts.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>

#include <cstring>

namespace corvalin::aax
{
namespace
{
std::string parameterIdOf (juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID().toStdString();

    return std::to_string (parameter.getParameterIndex());
}
} // namespace

// Computes the ids of each candidate pair and compares them, rather than taking the given id
// apart. The native and the AudioSuite id lead to the same layout: 'jcbb' and 'jybb' both give
// stereo in and out. The caller ends the result with release.
AaxInstance* AaxInstance::create (TypeId plugInId, std::atomic<int>& liveInstances)
{
    // The processor's constructor and destructor touch what the message thread's timers use.
    const juce::MessageManagerLock lock;
    auto processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_AAX);

    for (int in = 1; in <= numStemFormats; ++in)
    {
        for (int out = 1; out <= numStemFormats; ++out)
        {
            const auto input = (StemFormat) in, output = (StemFormat) out;

            if (plugInId != plugInIdFor (input, output, false) && plugInId != plugInIdFor (input, output, true))
                continue;

            if (auto layout = layoutForMainBuses (*processor, input, output))
                return new AaxInstance (std::move (processor), *layout, liveInstances);
        }
    }

    return nullptr;
}

// numChannels reads the layout member, so layout must stay declared before it in the class. Audio
// is processed in place, so the larger side counts: mono in and stereo out need 2 channels.
AaxInstance::AaxInstance (std::unique_ptr<juce::AudioProcessor> processorToUse,
                          juce::AudioProcessor::BusesLayout layoutToUse, std::atomic<int>& counter)
    : processor (std::move (processorToUse)),
      layout (std::move (layoutToUse)),
      numChannels (juce::jmax (layout.getMainInputChannels(), layout.getMainOutputChannels())),
      liveInstances (counter)
{
    ++liveInstances;

    auto* bypass = processor->getBypassParameter();

    // The processor's own bypass parameter is listed under masterBypassId instead of its own id.
    // The list does not change after the constructor, which keeps the pointers from getParameterId
    // valid.
    for (auto* parameter : processor->getParameters())
        hostParameters.push_back ({ parameter == bypass ? masterBypassId : parameterIdOf (*parameter), parameter });

    if (bypass == nullptr)
    {
        // The processor is not given this parameter, so process has to act on it.
        ownedBypassParameter = std::make_unique<juce::AudioParameterBool> (juce::ParameterID { masterBypassId, 1 },
                                                                           "Master Bypass", false);
        hostParameters.push_back ({ masterBypassId, ownedBypassParameter.get() });
    }

    midi.ensureSize (2048);
}

AaxInstance::~AaxInstance()
{
    {
        const juce::MessageManagerLock lock;

        if (isPrepared.exchange (false))
            processor->releaseResources();

        processor.reset();
    }

    // Counted down after the processor is gone, because a count of zero lets ACFShutdown take down
    // the framework that the processor's destructor needs.
    --liveInstances;
}

void AaxInstance::release() { delete this; }

Result AaxInstance::initialise (double newSampleRate)
{
    if (! (newSampleRate > 0.0))
        return errorUnsupported;

    const juce::MessageManagerLock lock;

    // A repeated initialise releases first, since the layout must not change while the processor
    // is prepared. If the layout is then refused, process returns errorWrongState.
    if (isPrepared.exchange (false))
        processor->releaseResources();

    if (processor->getBusesLayout() != layout && ! processor->setBusesLayout (layout))
        return errorUnsupported;

    sampleRate = newSampleRate;
    lastBlockSize = maximumBlockSize;
    processor->setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
    processor->prepareToPlay (sampleRate, maximumBlockSize);
    // Set last: process checks this flag before it reads sampleRate and lastBlockSize, and the
    // atomic store makes their new values visible to the audio thread.
    isPrepared = true;
    return success;
}

Result AaxInstance::uninitialise()
{
    const juce::MessageManagerLock lock;

    if (isPrepared.exchange (false))
        processor->releaseResources();

    return success;
}

Result AaxInstance::getSignalLatency (std::int32_t* samples) const
{
    if (samples == nullptr)
        return errorNullObject;

    *samples = processor->getLatencySamples();
    return success;
}

Result AaxInstance::process (float* const* channels, std::int32_t numChannelsGiven, std::int32_t numSamples)
{
    if (! isPrepared)
        return errorWrongState;

    if (channels == nullptr)
        return errorNullObject;

    if (numChannelsGiven != numChannels || numSamples < 0 || numSamples > maximumBlockSize)
        return errorUnsupported;

    // suspendProcessing takes the same lock, so the suspended state cannot change in the middle of
    // a block.
    const juce::ScopedLock lock (processor->getCallbackLock());

    // Refers to the host's channels: nothing is allocated or copied.
    juce::AudioBuffer<float> buffer (channels, numChannels, numSamples);
    // The buffer is reused: events left by the processor would otherwise return as input with the
    // next block.
    midi.clear();

    if (processor->isSuspended())
    {
        buffer.clear();
        return success;
    }

    // Follows the real block size without preparing again. After initialise the stored size is
    // 1024; a first block of 512 updates it, and further blocks of 512 skip the call.
    if (numSamples != lastBlockSize)
    {
        lastBlockSize = numSamples;
        processor->setRateAndBufferSizeDetails (sampleRate, lastBlockSize);
    }

    // A processor with its own bypass parameter gets processBlock even while bypassed and handles
    // the bypass itself.
    if (ownedBypassParameter != nullptr && ownedBypassParameter->get())
        processor->processBlockBypassed (buffer, midi);
    else
        processor->processBlock (buffer, midi);

    return success;
}

std::int32_t AaxInstance::getNumberOfParameters() const { return (std::int32_t) hostParameters.size(); }

const char* AaxInstance::getParameterId (std::int32_t index) const
{
    return juce::isPositiveAndBelow (index, (std::int32_t) hostParameters.size())
               ? hostParameters[(size_t) index].id.c_str()
               : nullptr;
}

juce::AudioProcessorParameter* AaxInstance::findParameter (const char* parameterId) const
{
    if (parameterId != nullptr)
        for (const auto& entry : hostParameters)
            if (std::strcmp (entry.id.c_str(), parameterId) == 0)
                return entry.parameter;

    return nullptr;
}

Result AaxInstance::getParameterName (const char* parameterId, char* name, std::int32_t capacity) const
{
    if (name == nullptr)
        return errorNullObject;

    if (capacity <= 0)
        return errorBufferTooSmall;

    auto* parameter = findParameter (parameterId);

    if (parameter == nullptr)
        return errorUnknownId;

    // capacity counts bytes, terminator included: with 5, "Master Bypass" becomes "Mast" and a
    // zero byte. copyToUTF8 limits the bytes again, as a character can take several.
    parameter->getName (capacity - 1).copyToUTF8 (name, (size_t) capacity);
    return success;
}

Result AaxInstance::getParameterNormalizedValue (const char* parameterId, double* value) const
{
    if (value == nullptr)
        return errorNullObject;

    auto* parameter = findParameter (parameterId);

    if (parameter == nullptr)
        return errorUnknownId;

    *value = (double) parameter->getValue();
    return success;
}

Result AaxInstance::setParameterNormalizedValue (const char* parameterId, double value)
{
    auto* parameter = findParameter (parameterId);

    if (parameter == nullptr)
        return errorUnknownId;

    const auto newValue = juce::jlimit (0.0f, 1.0f, (float) value);

    // An unchanged value sends no message. Otherwise the value is set first, so a listener that
    // reads the parameter finds the new one.
    if (newValue != parameter->getValue())
    {
        parameter->setValue (newValue);
        parameter->sendValueChangedMessageToListeners (newValue);
    }

    return success;
}

Result AaxInstance::getNumberOfChunks (std::int32_t* count) const
{
    if (count == nullptr)
        return errorNullObject;

    *count = 1;
    return success;
}

Result AaxInstance::getChunkIdFromIndex (std::int32_t index, TypeId* chunkId) const
{
    if (chunkId == nullptr)
        return errorNullObject;

    if (index != 0)
        return errorIndexOutOfRange;

    *chunkId = stateChunkId;
    return success;
}

Result AaxInstance::getChunkSize (TypeId chunkId, std::uint32_t* size)
{
    if (size == nullptr)
        return errorNullObject;

    if (chunkId != stateChunkId)
        return errorUnknownId;

    // The state may change between the two calls, so it is written once here and the size and the
    // later copy both come from it.
    auto& snapshot = chunkSnapshots.get();
    snapshot.data.reset();

    {
        const juce::MessageManagerLock lock;
        processor->getStateInformation (snapshot.data);
    }

    snapshot.isValid = true;
    *size = (std::uint32_t) snapshot.data.getSize();
    return success;
}

Result AaxInstance::getChunk (TypeId chunkId, void* data, std::uint32_t size)
{
    if (data == nullptr)
        return errorNullObject;

    if (chunkId != stateChunkId)
        return errorUnknownId;

    auto& snapshot = chunkSnapshots.get();

    if (! snapshot.isValid)
        return errorWrongState;

    // A state of 300 bytes fits a buffer of 512 but not of 256. The refusal keeps the snapshot
    // valid, so the host can retry; a successful copy uses it up.
    if (size < snapshot.data.getSize())
        return errorBufferTooSmall;

    snapshot.data.copyTo (data, 0, snapshot.data.getSize());
    snapshot.isValid = false;
    return success;
}

Result AaxInstance::setChunk (TypeId chunkId, const void* data, std::uint32_t size)
{
    if (chunkId != stateChunkId)
        return errorUnknownId;

    if (data == nullptr && size > 0)
        return errorNullObject;

    const juce::MessageManagerLock lock;
    processor->setStateInformation (data, (int) size);
    return success;
}
} // namespace corvalin::aax
