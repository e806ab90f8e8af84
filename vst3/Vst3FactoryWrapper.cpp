// The module's VST3 entry point. The framework's factory is reached under a renamed entry
// point; this one puts the plug-in compatibility class in front of the framework's classes.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

// Must come before the include below: the header defines the interface's identifier where this
// macro is set, and merely declares it elsewhere. Defining it in a second source file would give
// the linker two definitions.
#define CORVALIN_DEFINE_COMPATIBILITY_IID 1
#include "vst3/PluginCompatibility.h"

// The framework's plug-in message thread needs its X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>

extern "C" Steinberg::IPluginFactory* PLUGIN_API juceFrameworkGetPluginFactory();

namespace
{
using namespace Steinberg;

// The framework's scheme for class identifiers: two fixed words, then the two plug-in codes.
const FUID compatibilityClassId (0xABCDEF01, 0xC0DEF00D, JucePlugin_ManufacturerCode, JucePlugin_PluginCode);

// The three class info methods of the factory build their first entry from this one description,
// so they agree with each other and with the identifier createInstance compares against.
PClassInfo2 compatibilityClassInfo()
{
    TUID cid;
    compatibilityClassId.toTUID (cid);
    return PClassInfo2 (cid, PClassInfo::kManyInstances, CorvalinVst3::pluginCompatibilityClass, JucePlugin_Name,
                        0, "", JucePlugin_Manufacturer, JucePlugin_VersionString, kVstVersionString);
}

// One step of a queryInterface. On a mismatch it leaves obj alone, so callers can chain several
// calls with || and the first match ends the chain with exactly one reference added. The address
// stored is that of the Interface part of the object, so a class with several bases has to cast to
// the right base before calling.
template <typename Interface>
bool answers (const TUID requested, const FUID& iid, Interface* self, void** obj)
{
    if (! FUnknownPrivate::iidEqual (requested, iid))
        return false;

    // The caller receives a reference of its own, which it must release.
    self->addRef();
    *obj = self;
    return true;
}

// Created with one reference; deletes itself at the last release.
template <class Derived, class Interface>
class RefCounted : public Interface
{
public:
    uint32 PLUGIN_API addRef() override { return (uint32) ++refCount; }

    uint32 PLUGIN_API release() override
    {
        // The decrement and the read are one atomic step, so when two threads release together
        // just one of them sees zero and deletes.
        const auto remaining = --refCount;

        // The cast makes delete run Derived's destructor without relying on a virtual one in the
        // interface.
        if (remaining == 0)
            delete static_cast<Derived*> (this);

        // Uses the local copy, since the object and its counter may already be gone.
        return (uint32) remaining;
    }

private:
    std::atomic<int32> refCount { 1 };
};

// Holds the JSON text for its whole life and writes it to whatever stream the host brings.
// createInstance makes a new one for each request.
class CompatibilityObject final : public RefCounted<CompatibilityObject, CorvalinVst3::IPluginCompatibility>
{
public:
    explicit CompatibilityObject (std::string json) : document (std::move (json)) {}

    tresult PLUGIN_API getCompatibilityJSON (IBStream* stream) override
    {
        if (stream == nullptr)
            return kInvalidArgument;

        // The byte count is required by the call but not passed on; the host gets the stream's own
        // result. The text goes out without a terminating zero, so "[]" is two bytes.
        int32 written = 0;
        return stream->write (const_cast<char*> (document.data()), (int32) document.size(), &written);
    }

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (answers (requested, CorvalinVst3::IPluginCompatibility::iid, this, obj)
            || answers (requested, FUnknown::iid, this, obj))
            return kResultOk;

        *obj = nullptr;
        return kNoInterface;
    }

private:
    std::string document;
};

/** Stands in front of the framework's audio component and hands every call on, but for process():
    the framework copies each block into buffers made for the largest block of setupProcessing, so
    a host that sends a longer block would have it write past them. Such a block goes on in
    pieces of that size, pointing into the host's own channels; parameter changes and events go
    with the first piece, as they would with a host's first block. Interfaces the stand-in does
    not know are answered by the framework's component itself. */
class AudioComponent final : public Vst::IComponent, public Vst::IAudioProcessor, public Vst::IConnectionPoint
{
public:
    // Takes over one reference to each object and adds none; the destructor gives them back. The
    // component and processor must not be null, while the connection may be.
    AudioComponent (Vst::IComponent* componentToWrap, Vst::IAudioProcessor* processorToWrap,
                    Vst::IConnectionPoint* connectionToWrap)
        : component (componentToWrap), processor (processorToWrap), connection (connectionToWrap)
    {
    }

    ~AudioComponent()
    {
        if (connection != nullptr)
            connection->release();

        processor->release();
        component->release();
    }

    // One count serves all three interface bases, because this override replaces addRef in each of
    // them.
    uint32 PLUGIN_API addRef() override { return (uint32) ++refCount; }

    uint32 PLUGIN_API release() override
    {
        const auto remaining = --refCount;

        if (remaining == 0)
            delete this;

        return (uint32) remaining;
    }

    // FUnknown is reachable through three bases, so it is answered through the IComponent part
    // each time, which gives a host comparing FUnknown pointers the same address. IAudioProcessor
    // has to be answered here, or the host would reach the framework's process() directly. The
    // connection interface is offered just when the framework has one, which is what lets the
    // connection methods below use their pointer unchecked.
    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        if (answers (requested, Vst::IComponent::iid, static_cast<Vst::IComponent*> (this), obj)
            || answers (requested, IPluginBase::iid, static_cast<Vst::IComponent*> (this), obj)
            || answers (requested, FUnknown::iid, static_cast<Vst::IComponent*> (this), obj)
            || answers (requested, Vst::IAudioProcessor::iid, static_cast<Vst::IAudioProcessor*> (this), obj)
            || (connection != nullptr
                && answers (requested, Vst::IConnectionPoint::iid, static_cast<Vst::IConnectionPoint*> (this), obj)))
            return kResultOk;

        // The reference handed out here is counted by the framework's component, not by this
        // object.
        return component->queryInterface (requested, obj);
    }

    // IPluginBase and IComponent
    tresult PLUGIN_API initialize (FUnknown* context) override { return component->initialize (context); }
    tresult PLUGIN_API terminate() override { return component->terminate(); }
    tresult PLUGIN_API getControllerClassId (TUID classId) override
    {
        return component->getControllerClassId (classId);
    }

    tresult PLUGIN_API setIoMode (Vst::IoMode mode) override { return component->setIoMode (mode); }
    int32 PLUGIN_API getBusCount (Vst::MediaType type, Vst::BusDirection dir) override
    {
        return component->getBusCount (type, dir);
    }


    tresult PLUGIN_API getBusInfo (Vst::MediaType type, Vst::BusDirection dir, int32 index, Vst::BusInfo& bus) override
    {
        return component->getBusInfo (type, dir, index, bus);
    }

    tresult PLUGIN_API getRoutingInfo (Vst::RoutingInfo& inInfo, Vst::RoutingInfo& outInfo) override
    {
        return component->getRoutingInfo (inInfo, outInfo);
    }

    tresult PLUGIN_API activateBus (Vst::MediaType type, Vst::BusDirection dir, int32 index, TBool state) override
    {
        return component->activateBus (type, dir, index, state);
    }

    tresult PLUGIN_API setActive (TBool state) override { return component->setActive (state); }
    tresult PLUGIN_API setState (IBStream* state) override { return component->setState (state); }
    tresult PLUGIN_API getState (IBStream* state) override { return component->getState (state); }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                           Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return processor->setBusArrangements (inputs, numIns, outputs, numOuts);
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override
    {
        return processor->getBusArrangement (dir, index, arr);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 symbolicSampleSize) override
    {
        return processor->canProcessSampleSize (symbolicSampleSize);
    }

    // Cutting a block into pieces adds no delay, so the framework's figure holds as it is.
    uint32 PLUGIN_API getLatencySamples() override { return processor->getLatencySamples(); }

    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override
    {
        const auto result = processor->setupProcessing (setup);

        // The size is kept after the framework accepts the setup. If it refuses, the earlier limit
        // stays, in step with the setup it last accepted.
        if (result == kResultOk || result == kResultTrue)
            maximumBlockSize = setup.maxSamplesPerBlock;

        return result;
    }

    tresult PLUGIN_API setProcessing (TBool state) override { return processor->setProcessing (state); }
    uint32 PLUGIN_API getTailSamples() override { return processor->getTailSamples(); }

    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        // Blocks within the limit take this direct path, with no copying. A limit of zero means no
        // setup has succeeded yet, and would also keep the loop below from advancing. More buses
        // than maxBuses would not fit the fixed arrays.
        if (maximumBlockSize <= 0 || data.numSamples <= maximumBlockSize || data.numInputs > maxBuses
            || data.numOutputs > maxBuses)
            return processor->process (data);

        // Fixed arrays on the stack keep heap allocation out of the audio call.
        std::array<Vst::AudioBusBuffers, maxBuses> inputs {}, outputs {};
        std::array<void*, maxBuses * maxChannels> inputChannels {}, outputChannels {};

        // Runs once per block and ties each bus copy to its channel list. The loop then just
        // refills the lists, and the bus copies see the new pointers.
        if (! pointInto (data.inputs, data.numInputs, inputs, inputChannels, data.symbolicSampleSize)
            || ! pointInto (data.outputs, data.numOutputs, outputs, outputChannels, data.symbolicSampleSize))
            return processor->process (data);

        // A shallow copy, so the changes made for each piece leave the host's own structure as it
        // was.
        auto piece = data;
        piece.inputs = data.inputs != nullptr ? inputs.data() : nullptr;
        piece.outputs = data.outputs != nullptr ? outputs.data() : nullptr;
        Vst::ProcessContext context {};

        if (data.processContext != nullptr)
        {
            // Copied because the position is moved for each piece, and the host's context should
            // keep its value.
            context = *data.processContext;
            piece.processContext = &context;
        }

        auto result = kResultOk;

        // With a limit of 512, a block of 1200 samples runs as 512, 512 and 176 samples, starting
        // at 0, 512 and 1024.
        for (int32 start = 0; start < data.numSamples; start += maximumBlockSize)
        {
            piece.numSamples = std::min (maximumBlockSize, data.numSamples - start);
            offset (data.inputs, data.numInputs, inputs, inputChannels, data.symbolicSampleSize, start);
            offset (data.outputs, data.numOutputs, outputs, outputChannels, data.symbolicSampleSize, start);

            // Counted from the host's position each time, not from the previous piece: a block at
            // 48000 gives its third piece, starting at 1024, the position 49024.
            if (data.processContext != nullptr)
                context.projectTimeSamples = data.processContext->projectTimeSamples + start;

            if (start > 0)
            {
                // Left in place, the same changes and events would be applied again by each later
                // piece. The pointers stay null for the rest of the loop, since piece is reused.
                piece.inputParameterChanges = nullptr;
                piece.inputEvents = nullptr;
            }

            // A failing piece does not stop the loop: the remaining samples are still processed
            // and the host gets kResultFalse for the whole block.
            if (processor->process (piece) != kResultOk)
                result = kResultFalse;
        }

        return result;
    }

    // IConnectionPoint
    tresult PLUGIN_API connect (IConnectionPoint* other) override { return connection->connect (other); }
    tresult PLUGIN_API disconnect (IConnectionPoint* other) override { return connection->disconnect (other); }
    tresult PLUGIN_API notify (Vst::IMessage* message) override { return connection->notify (message); }

private:
    // Each direction gets 4 * 8 = 32 channel slots. Bus b owns the eight slots from b * 8, so bus
    // 1 starts at slot 8 and the last channel of bus 3 is slot 31.
    static constexpr int32 maxBuses = 4, maxChannels = 8;

    using Buses = std::array<Vst::AudioBusBuffers, maxBuses>;
    using Channels = std::array<void*, maxBuses * maxChannels>;

    /** Copies the host's bus descriptions with channel lists of their own; false where they do not fit. */
    static bool pointInto (const Vst::AudioBusBuffers* host, int32 numBuses, Buses& buses, Channels& channels,
                           int32 sampleSize)
    {
        // A null host array skips the loop and counts as a fit; process() then passes null on for
        // that direction.
        for (int32 b = 0; host != nullptr && b < numBuses; ++b)
        {
            // A ninth channel would run into the next bus's slots.
            if (host[b].numChannels > maxChannels)
                return false;

            buses[(size_t) b] = host[b];
            auto** list = channels.data() + b * maxChannels;

            auto& bus = buses[(size_t) b];

            // The 32-bit and 64-bit pointers share storage in a union, so the sample size decides
            // which one is meaningful. A null list stays null, so the framework still sees that
            // the host gave no buffers.
            if (sampleSize == Vst::kSample64)
                bus.channelBuffers64 = host[b].channelBuffers64 != nullptr ? (Vst::Sample64**) list : nullptr;
            else
                bus.channelBuffers32 = host[b].channelBuffers32 != nullptr ? (Vst::Sample32**) list : nullptr;
        }

        return true;
    }

    /** Points each bus's channel list `start` samples into the host's channels. */
    static void offset (const Vst::AudioBusBuffers* host, int32 numBuses, Buses& buses, Channels& channels,
                        int32 sampleSize, int32 start)
    {
        for (int32 b = 0; host != nullptr && b < numBuses; ++b)
        {
            auto** list = channels.data() + b * maxChannels;

            // Needs the channel counts that pointInto has checked, as it makes no check of its
            // own.
            for (int32 c = 0; c < host[b].numChannels; ++c)
            {
                // The addition is done on the typed pointer, so 512 samples move 4096 bytes for
                // 64-bit samples and 2048 for 32-bit ones.
                if (sampleSize == Vst::kSample64 && host[b].channelBuffers64 != nullptr)
                    list[c] = host[b].channelBuffers64[c] + start;
                else if (sampleSize != Vst::kSample64 && host[b].channelBuffers32 != nullptr)
                    list[c] = host[b].channelBuffers32[c] + start;
            }

            // The framework may have changed the flags in the copy during the previous piece, so
            // each piece starts again from the host's.
            buses[(size_t) b].silenceFlags = host[b].silenceFlags;
        }
    }

    std::atomic<int32> refCount { 1 };
    // Each non-null pointer here stands for one owned reference, released in the destructor.
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* connection = nullptr;
    // Written by setupProcessing and read by process; zero until a setup succeeds.
    int32 maximumBlockSize = 0;
};

/** The framework's object, or the stand-in in front of it where it is an audio component. */
tresult wrapAudioComponent (FUnknown* created, FIDString requested, void** obj)
{
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* connection = nullptr;

    if (created->queryInterface (Vst::IComponent::iid, (void**) &component) != kResultOk || component == nullptr)
        return created->queryInterface (requested, obj);

    if (created->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor) != kResultOk || processor == nullptr)
    {
        // The component query succeeded, so its reference has to be given back before leaving this
        // way.
        component->release();
        return created->queryInterface (requested, obj);
    }

    if (created->queryInterface (Vst::IConnectionPoint::iid, (void**) &connection) != kResultOk)
        connection = nullptr;

    // The three references obtained above now belong to the wrapper.
    auto* wrapper = new AudioComponent (component, processor, connection);
    const auto result = wrapper->queryInterface (requested, obj);
    // Drops the creation reference. If the query was answered by the wrapper, the count goes 1, 2,
    // 1 and the host holds the last one; if it failed, the count reaches zero and the wrapper
    // releases the framework's interfaces.
    wrapper->release();
    return result;
}

// Class index 0 is the compatibility class and every later index is the framework's, shifted by
// one. The three info methods and countClasses must keep to the same shift.
class FactoryWrapper final : public RefCounted<FactoryWrapper, IPluginFactory3>
{
public:
    explicit FactoryWrapper (IPluginFactory* frameworkFactory) : framework (frameworkFactory)
    {
        // Where the framework lacks a newer interface the pointer is null, and the methods that
        // need it return kNotImplemented.
        framework->queryInterface (IPluginFactory2::iid, (void**) &framework2);
        framework->queryInterface (IPluginFactory3::iid, (void**) &framework3);
    }

    // This body runs before the members are destroyed, so the framework's factory is released
    // while the library initialiser, and the message thread where there is one, are still alive.
    ~FactoryWrapper()
    {
        if (framework3 != nullptr)
            framework3->release();

        if (framework2 != nullptr)
            framework2->release();

        framework->release();
    }

    tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override { return framework->getFactoryInfo (info); }

    // With two framework classes the host sees three: index 0 is answered here, and 1 and 2 become
    // the framework's 0 and 1.
    int32 PLUGIN_API countClasses() override { return framework->countClasses() + 1; }

    tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;

        if (index == 0)
        {
            const auto info2 = compatibilityClassInfo();
            *info = PClassInfo (info2.cid, info2.cardinality, info2.category, info2.name);
            return kResultOk;
        }

        return framework->getClassInfo (index - 1, info);
    }

    tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;

        if (index == 0)
        {
            *info = compatibilityClassInfo();
            return kResultOk;
        }

        return framework2 != nullptr ? framework2->getClassInfo2 (index - 1, info) : kNotImplemented;
    }

    tresult PLUGIN_API getClassInfoUnicode (int32 index, PClassInfoW* info) override
    {
        if (info == nullptr)
            return kInvalidArgument;

        if (index == 0)
        {
            // Widens the same 8-bit description to UTF-16, so there is no second copy of the texts
            // to maintain.
            info->fromAscii (compatibilityClassInfo());
            return kResultOk;
        }

        return framework3 != nullptr ? framework3->getClassInfoUnicode (index - 1, info) : kNotImplemented;
    }

    tresult PLUGIN_API createInstance (FIDString cid, FIDString requested, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        // Tested before the framework is asked, since this identifier is the wrapper's own.
        if (FUnknownPrivate::iidEqual (cid, compatibilityClassId.toTUID()))
        {
            auto* object = new CompatibilityObject (compatibilityJson());
            const auto result = object->queryInterface (requested, obj);
            // Gives up the creation reference. When the requested interface is unknown this was
            // the last one, and the object deletes itself.
            object->release();
            return result;
        }

        void* created = nullptr;

        {
            // The lock covers just the framework's creation call and is dropped before the
            // wrapping below.
            const std::lock_guard<std::mutex> creating (creationLock);

            // Asks for FUnknown instead of the requested interface, so that wrapAudioComponent can
            // look at the object before the host gets any pointer to it.
            if (const auto result = framework->createInstance (cid, FUnknown::iid, &created); result != kResultOk)
            {
                *obj = nullptr;
                return result;
            }
        }

        auto* object = static_cast<FUnknown*> (created);
        const auto result = wrapAudioComponent (object, requested, obj);
        object->release();
        return result;
    }

    tresult PLUGIN_API setHostContext (FUnknown* context) override
    {
        return framework3 != nullptr ? framework3->setHostContext (context) : kNotImplemented;
    }

    tresult PLUGIN_API queryInterface (const TUID requested, void** obj) override
    {
        // All factory versions are offered even when the framework's factory is older; the calls
        // it cannot serve then report kNotImplemented.
        if (answers (requested, IPluginFactory3::iid, static_cast<IPluginFactory3*> (this), obj)
            || answers (requested, IPluginFactory2::iid, static_cast<IPluginFactory2*> (this), obj)
            || answers (requested, IPluginFactory::iid, static_cast<IPluginFactory*> (this), obj)
            || answers (requested, FUnknown::iid, static_cast<FUnknown*> (this), obj))
            return kResultOk;

        *obj = nullptr;
        return kNoInterface;
    }

private:
    // This class replaces no earlier one. An entry needs at least one old class identifier, so the
    // list of entries is empty.
    static std::string compatibilityJson() { return "[]"; }

    // Hosts may create and release instances on several threads at once, which the framework's
    // instance creation does not expect: its library initialiser count, the message manager it builds
    // when that count is zero and its wrapper-type global are unguarded. Creations take turns, and
    // the factory holds the framework and its message thread for its own life, so that an instance
    // released on one thread cannot tear them down under a creation on another.
    juce::ScopedJuceInitialiser_GUI libraryInitialiser;
#if JUCE_LINUX || JUCE_BSD
    // On Windows the host's own message loop serves the framework.
    juce::SharedResourcePointer<juce::MessageThread> messageThread;
#endif
    std::mutex creationLock;

    // An owned reference, as are the two below when they are not null.
    IPluginFactory* framework = nullptr;
    IPluginFactory2* framework2 = nullptr;
    IPluginFactory3* framework3 = nullptr;
};
} // namespace

// Hosts look this function up by its exact exported name, hence the C linkage and the export. Each
// call builds a new wrapper holding one reference, which the caller must release.
extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    auto* frameworkFactory = juceFrameworkGetPluginFactory();

    // Without a framework factory there is nothing to wrap, and FactoryWrapper uses its pointer
    // unchecked, so null goes back to the host.
    if (frameworkFactory == nullptr)
        return nullptr;

    return new FactoryWrapper (frameworkFactory);
}
