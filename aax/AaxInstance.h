#pragma once

#include "aax/AaxHostInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace corvalin::aax
{
/** One plug-in instance as the host drives it: the processor built for one component (one pair
    of main layouts), its parameters by id with the host's bypass parameter, and its state as
    the one 'juce' chunk. */
class AaxInstance final : public Instance
{
public:
    /** The id of the chunk that holds the plug-in's state blob. */
    static constexpr TypeId stateChunkId = fourCharCode ("juce");

    /** Builds the instance of the component registered with this plug-in id, or returns null
        when no component has it. liveInstances counts the instance until its release. */
    static AaxInstance* create (TypeId plugInId, std::atomic<int>& liveInstances);

    Result initialise (double sampleRate) override;
    Result uninitialise() override;
    Result getSignalLatency (std::int32_t* samples) const override;

    Result process (float* const* channels, std::int32_t numChannels, std::int32_t numSamples) override;

    std::int32_t getNumberOfParameters() const override;
    const char* getParameterId (std::int32_t index) const override;
    Result getParameterName (const char* parameterId, char* name, std::int32_t capacity) const override;
    Result getParameterNormalizedValue (const char* parameterId, double* value) const override;
    Result setParameterNormalizedValue (const char* parameterId, double value) override;

    Result getNumberOfChunks (std::int32_t* count) const override;
    Result getChunkIdFromIndex (std::int32_t index, TypeId* chunkId) const override;
    Result getChunkSize (TypeId chunkId, std::uint32_t* size) override;
    Result getChunk (TypeId chunkId, void* data, std::uint32_t size) override;
    Result setChunk (TypeId chunkId, const void* data, std::uint32_t size) override;

    void release() override;

private:
    AaxInstance (std::unique_ptr<juce::AudioProcessor>, juce::AudioProcessor::BusesLayout, std::atomic<int>&);
    ~AaxInstance();

    struct HostParameter
    {
        std::string id;
        juce::AudioProcessorParameter* parameter = nullptr;
    };

    juce::AudioProcessorParameter* findParameter (const char* parameterId) const;

    struct ChunkSnapshot
    {
        juce::MemoryBlock data;
        bool isValid = false;
    };

    std::unique_ptr<juce::AudioProcessor> processor;
    const juce::AudioProcessor::BusesLayout layout;
    const int numChannels;

    // The host's bypass parameter when the processor has none of its own.
    std::unique_ptr<juce::AudioParameterBool> ownedBypassParameter;
    std::vector<HostParameter> hostParameters;

    std::atomic<bool> isPrepared { false };
    double sampleRate = 0.0;
    int lastBlockSize = 0;
    juce::MidiBuffer midi;

    // A host may ask for the size on one thread and the data on another, so each thread keeps
    // the snapshot its size came from.
    juce::ThreadLocalValue<ChunkSnapshot> chunkSnapshots;

    std::atomic<int>& liveInstances;

    JUCE_DECLARE_NON_COPYABLE (AaxInstance)
};
} // namespace corvalin::aax
