// One plug-in instance as a host holds it: component, processor and controller, connected as
// hosts connect them, and the host objects they call back.

#include "host/Vst3Host.h"
#include "host/Vst3HostObjects.h"

#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <memory>

namespace corvalin::host
{
using namespace Steinberg;

namespace
{
// Copies at most 127 characters and then ends the text, because a String128 holds 128 characters
// including the terminating zero. "corvalin-host" has 13 characters, so its zero lands at index
// 13; a text of 200 characters is cut after index 126.
void copyAscii (Vst::String128 target, const char* text)
{
    int i = 0;

    for (; text[i] != 0 && i < 127; ++i)
        target[i] = (Vst::TChar) text[i];

    target[i] = 0;
}
} // namespace

// The changes of one parameter within one block, each a pair of sample offset and normalised
// value. ParameterChanges owns the queues, and Plugin::process fills them before the plug-in reads
// them.
class ParameterQueue final : public Vst::IParamValueQueue
{
public:
    explicit ParameterQueue (Vst::ParamID idToUse) : id (idToUse) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    // An index outside the stored points yields kResultFalse and leaves both output arguments
    // untouched.
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }

    // Appends without sorting or merging, so the plug-in sees the points in the order they were
    // added. index is purely an output: the position of the new point.
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        index = (int32) points.size();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<ParameterQueue, Vst::IParamValueQueue> (this, iid, obj);
    }

    CORVALIN_HOST_REFCOUNT

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

// The parameter changes handed to the plug-in for one process call, with one queue for each
// parameter id. The queues sit behind unique_ptr, so a queue pointer already given out stays valid
// when the vector grows.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }

    // Returns the existing queue when the id already has one, so all points of a parameter end up
    // together. Adding the ids 7, 9 and 7 yields the indices 0, 1 and again 0.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->id == id)
            {
                index = (int32) i;
                return queues[i].get();
            }
        }

        index = (int32) queues.size();
        queues.push_back (std::make_unique<ParameterQueue> (id));
        return queues.back().get();
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<ParameterChanges, Vst::IParameterChanges> (this, iid, obj);
    }

    CORVALIN_HOST_REFCOUNT

    std::vector<std::unique_ptr<ParameterQueue>> queues;
};

// The host context passed to initialize, for the component and for a separate controller. It gives
// a name and creates no objects.
class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        copyAscii (name, "corvalin-host");
        return kResultOk;
    }

    // Refuses every class, so a plug-in that asks the host for a message object gets none. The
    // pointer is nulled so that a caller who looks only at it finds no stale value.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<HostApplication, Vst::IHostApplication> (this, iid, obj);
    }

    CORVALIN_HOST_REFCOUNT
};

// What the controller calls when its editor changes something. Edits are acknowledged and dropped,
// so they don't reach pendingChanges; restart requests are collected for Plugin::restartFlags.
class ComponentHandler final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        // Requests add up until resetRestartFlags clears them: flags 2 and then 8 read as 10. The
        // atomic or keeps both when two threads report at once.
        restartFlags |= flags;
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<ComponentHandler, Vst::IComponentHandler> (this, iid, obj);
    }

    CORVALIN_HOST_REFCOUNT

    std::atomic<int32> restartFlags { 0 };
};

// The objects the plug-in calls back. It gets plain pointers to them, so they must outlive its
// interfaces; the destructor of Plugin releases those in its body, before the members are
// destroyed.
struct Plugin::HostObjects
{
    HostApplication application;
    ComponentHandler handler;
};

//==============================================================================
Plugin::Plugin (const Module& module) : host (std::make_unique<HostObjects>())
{
    auto* factory = module.factory();
    const auto* audioClass = module.findClass (kVstAudioEffectClass);

    // Each early return leaves the remaining interface pointers unset, and the destructor checks
    // every pointer before it uses it, so a half-built instance can still be destroyed.
    if (audioClass == nullptr)
        return;

    const auto audioCid = audioClass->cid;

    if (factory->createInstance ((FIDString) audioCid.data(), Vst::IComponent::iid, (void**) &component) != kResultOk)
        return;

    // VST3 wants initialize before other work with the component, so the processor interface is
    // asked for afterwards.
    component->initialize (&host->application);
    component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);

    TUID controllerCid;

    // A plug-in may implement the controller in the component object itself or as a class of its
    // own. The first is tried by a query; only if that fails is the controller class created
    // through the factory.
    if (component->queryInterface (Vst::IEditController::iid, (void**) &controller) != kResultOk
        || controller == nullptr)
    {
        if (component->getControllerClassId (controllerCid) == kResultOk
            && factory->createInstance (controllerCid, Vst::IEditController::iid, (void**) &controller) == kResultOk)
        {
            // Remembers that the controller is an object of its own. Only then does it need its
            // own initialize and terminate; a combined object gets both through the component and
            // must not get them twice.
            separateController = true;
            controller->initialize (&host->application);
        }
    }

    if (controller == nullptr)
        return;

    controller->setComponentHandler (&host->handler);

    // A combined object already shares its data with itself, so connecting and passing on the
    // state matter only for a separate controller.
    if (separateController)
    {
        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentConnection);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerConnection);

        // Connection points are optional. The two sides are joined only when both have one, and
        // each must be told about the other, as connect works in one direction.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }

        // Hosts hand the component's state to a fresh controller.
        MemoryStream stream;

        if (component->getState (&stream) == kResultOk)
        {
            // getState has moved the position to the end of what it wrote; without the rewind the
            // controller would find nothing to read.
            stream.position = 0;
            controller->setComponentState (&stream);
        }
    }
}

// Takes the instance down in the reverse order of its construction: processing stops, the two
// halves are disconnected, their interfaces are released, and the component goes last.
Plugin::~Plugin()
{
    if (processor != nullptr)
    {
        // Processing has to stop before the component is made inactive, the reverse of how they
        // are started.
        processor->setProcessing (false);
        component->setActive (false);
    }

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    if (componentConnection != nullptr)
        componentConnection->release();

    if (controllerConnection != nullptr)
        controllerConnection->release();

    if (controller != nullptr)
    {
        // Takes the handler away first, since it belongs to the host objects that are destroyed
        // right after this destructor body.
        controller->setComponentHandler (nullptr);

        if (separateController)
            controller->terminate();

        controller->release();
    }

    if (processor != nullptr)
        processor->release();

    if (component != nullptr)
    {
        // For a combined object this is the one terminate call, made after its controller and
        // processor interfaces have been released.
        component->terminate();
        component->release();
    }
}

// Proposes one input and one output bus with the given channel counts, and is to be called while
// the component is inactive. The counts are stored only when the plug-in accepts, so after a
// refusal the previous ones still stand.
bool Plugin::setBusArrangement (int inputChannels, int outputChannels)
{
    auto arrangementFor = [] (int channels) -> Vst::SpeakerArrangement
    {
        switch (channels)
        {
            case 0:  return Vst::SpeakerArr::kEmpty;
            case 1:  return Vst::SpeakerArr::kMono;
            case 2:  return Vst::SpeakerArr::kStereo;
            case 6:  return Vst::SpeakerArr::k51;
            // Left, right and centre, which is the layout for 3 channels. Every count without a
            // case of its own ends here too.
            default: return Vst::SpeakerArr::kStereo | Vst::kSpeakerC;
        }
    };

    Vst::SpeakerArrangement inputs[] = { arrangementFor (inputChannels) };
    Vst::SpeakerArrangement outputs[] = { arrangementFor (outputChannels) };
    const auto accepted = processor->setBusArrangements (inputs, 1, outputs, 1) == kResultTrue;

    if (accepted)
    {
        currentInputChannels = inputChannels;
        currentOutputChannels = outputChannels;
    }

    return accepted;
}

// Must come before setActive (true). process passes the same mode and sample size with each block,
// and its numSamples may not exceed maximumBlockSize.
bool Plugin::setupProcessing (double sampleRate, int maximumBlockSize)
{
    maxBlock = maximumBlockSize;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximumBlockSize, sampleRate };
    return processor->setupProcessing (setup) == kResultOk;
}

bool Plugin::setActive (bool shouldBeActive)
{
    if (shouldBeActive)
    {
        // Only the first audio bus in each direction is switched on, and before the component
        // becomes active, since VST3 expects bus changes while it is inactive.
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    }

    return component->setActive (shouldBeActive) == kResultOk;
}

// Belongs after setActive (true) when starting and before setActive (false) when stopping.
bool Plugin::setProcessing (bool shouldProcess) { return processor->setProcessing (shouldProcess) == kResultOk; }

int Plugin::latencySamples() const { return (int) processor->getLatencySamples(); }

// Asks the controller anew on each call, so the list follows a plug-in that changes its
// parameters. The controller must exist; the same holds for the other methods that read or set
// parameters.
std::vector<ParameterInfo> Plugin::parameters() const
{
    std::vector<ParameterInfo> result;

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        result.push_back ({ info.id, toUtf8 (info.title), toUtf8 (info.shortTitle), toUtf8 (info.units),
                            info.stepCount, info.defaultNormalizedValue, info.flags });
    }

    return result;
}

// The title must match exactly, and the first match wins when two parameters share one.
// 0xffffffff, the VST3 value for no parameter, means not found. Each call builds the whole list,
// so keep the id rather than asking per block.
std::uint32_t Plugin::parameterId (const std::string& title) const
{
    for (const auto& info : parameters())
        if (info.title == title)
            return info.id;

    return 0xffffffff;
}

std::uint32_t Plugin::bypassParameterId() const
{
    for (const auto& info : parameters())
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            return info.id;

    return 0xffffffff;
}

// The controller takes the value at once, so getParameter shows it immediately. The processor
// hears of it in the next process call, at sampleOffset within that block. pendingChanges is used
// here and in process without a lock, so the two must not run at the same time.
void Plugin::setParameter (std::uint32_t id, double normalised, int sampleOffset)
{
    controller->setParamNormalized (id, normalised);
    pendingChanges.push_back ({ id, { sampleOffset, normalised } });
}

double Plugin::getParameter (std::uint32_t id) const { return controller->getParamNormalized (id); }

double Plugin::normalisedToPlain (std::uint32_t id, double normalised) const
{
    return controller->normalizedParamToPlain (id, normalised);
}

double Plugin::plainToNormalised (std::uint32_t id, double plain) const
{
    return controller->plainParamToNormalized (id, plain);
}

// Lets the plug-in parse a text as if it had been typed into its editor. Normalised values lie
// between 0 and 1, so -1 can stand for a text it doesn't accept.
double Plugin::normalisedFromText (std::uint32_t id, const std::string& text) const
{
    Steinberg::Vst::String128 typed {};

    // Stops after 127 characters; the array starts zeroed, so its last element remains the
    // terminator.
    for (size_t i = 0; i < text.size() && i + 1 < 128; ++i)
        typed[i] = (Steinberg::Vst::TChar) text[i];

    Steinberg::Vst::ParamValue normalised = -1.0;
    return controller->getParamValueByString (id, typed, normalised) == Steinberg::kResultOk ? normalised : -1.0;
}

// Runs one block. input and output must each hold channelCount channel pointers with numSamples
// samples behind them, as both buses are given the same channel count.
bool Plugin::process (const float* const* input, float* const* output, int channelCount, int numSamples)
{
    ParameterChanges changes;

    for (const auto& [id, point] : pendingChanges)
    {
        int32 index = 0;
        // index first receives the queue's position and is then overwritten with the point's
        // position; neither is needed afterwards.
        changes.addParameterData (id, index)->addPoint (point.first, point.second, index);
    }

    // Cleared before the plug-in runs, so each change is delivered once even when process fails.
    pendingChanges.clear();

    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = channelCount;
    inputBus.channelBuffers32 = const_cast<float**> (input);
    outputBus.numChannels = channelCount;
    outputBus.channelBuffers32 = const_cast<float**> (output);

    // Zeroed, so whatever isn't set below, such as events, output parameter changes and the
    // process context, reaches the plug-in as null.
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    // changes lives on this stack frame, so the plug-in may use it only until process returns.
    data.inputParameterChanges = &changes;

    return processor->process (data) == kResultOk;
}

// Holds the component's state alone; the controller's own state isn't asked for.
std::vector<std::uint8_t> Plugin::getState() const
{
    MemoryStream stream;
    component->getState (&stream);
    return stream.bytes;
}

// The component decides: if it refuses the state, the controller keeps what it had and the result
// is false. Otherwise the controller is given the same bytes, so that its parameter values follow.
bool Plugin::setState (const std::vector<std::uint8_t>& state)
{
    MemoryStream stream;
    stream.bytes = state;

    if (component->setState (&stream) != kResultOk)
        return false;

    // The component has read the stream, so it is rewound for the second reader.
    stream.position = 0;
    controller->setComponentState (&stream);
    return true;
}

// Reading leaves the flags in place; they keep adding up until resetRestartFlags is called.
std::int32_t Plugin::restartFlags() const { return host->handler.restartFlags; }
void Plugin::resetRestartFlags() { host->handler.restartFlags = 0; }
} // namespace corvalin::host
