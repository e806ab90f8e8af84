// Every interface identifier this host uses is defined in this unit.
#define INIT_CLASS_IID 1

#include "tools/host/Vst3Host.h"
#include "tools/host/SharedLibrary.h"

#if defined(_WIN32)
 #include "tools/host/Win32HostWindow.h"
#else
 #include "tools/host/X11HostWindow.h"
 #include <poll.h>
#endif

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstevents.h>

// Has to stand ahead of the include below, since a macro affects only the text after it;
// compatibilityJson needs IPluginCompatibility::iid from that header.
#define CORVALIN_DEFINE_COMPATIBILITY_IID 1
#include "processor/vst3/PluginCompatibility.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

namespace corvalin::host
{
using namespace Steinberg;

namespace
{
// Shared queryInterface body of the host objects. The template arguments are the class and the
// interfaces it answers for, and the fold expression compares them in order, stopping at the first
// match because found short-circuits the rest. Casting to the matched interface before storing
// matters: obj is a void pointer, so the caller gets exactly the address that is written here.
template <class Self, class... Interfaces>
tresult answerQuery (Self* self, const TUID iid, void** obj)
{
    bool found = false;
    ((found = found || (FUnknownPrivate::iidEqual (iid, Interfaces::iid) && (*obj = static_cast<Interfaces*> (self), true))), ...);

    // FUnknown is reached through the first listed interface, which keeps the cast unambiguous for
    // a class that inherits FUnknown by more than one path.
    if (! found && FUnknownPrivate::iidEqual (iid, FUnknown::iid))
    {
        *obj = static_cast<FUnknown*> (static_cast<typename std::tuple_element<0, std::tuple<Interfaces...>>::type*> (self));
        found = true;
    }

    // A refused query leaves a null pointer behind and no added reference, so the caller has
    // nothing to release.
    if (! found)
    {
        *obj = nullptr;
        return kNoInterface;
    }

    // The reference handed out belongs to the caller, who gives it back with release; the
    // reference counts reported by EditorWindow rest on this.
    self->addRef();
    return kResultOk;
}

// Host objects live on the stack or in the Plugin; their reference counts only keep plug-ins honest.
#define CORVALIN_HOST_REFCOUNT                                         \
    uint32 PLUGIN_API addRef() override { return (uint32) ++refs; }    \
    uint32 PLUGIN_API release() override { return (uint32) --refs; }   \
    std::atomic<int32> refs { 1 };

// Copies the 16 raw bytes, so the result stays valid after the factory's info structure is gone.
// The bytes are not text and may contain zeros, hence memcpy rather than a string copy.
ClassId toClassId (const TUID cid)
{
    ClassId result {};
    std::memcpy (result.data(), cid, 16);
    return result;
}

// Widens byte by byte, so the text must be plain ASCII. At most 127 characters are taken, which
// leaves the last of the 128 places for the terminator.
void copyAscii (Vst::String128 target, const char* text)
{
    int i = 0;

    for (; text[i] != 0 && i < 127; ++i)
        target[i] = (Vst::TChar) text[i];

    target[i] = 0;
}
} // namespace

// Blocks the calling thread until done returns true and has no time limit of its own, so done must
// be able to become true. The condition is tested first: if it already holds, nothing is pumped or
// slept. On Windows the thread's messages are served meanwhile; elsewhere the loop only sleeps
// between tests and does not serve an editor's run loop.
void serveMessagesUntil (const std::function<bool()>& done)
{
    while (! done())
    {
#if defined(_WIN32)
        Win32HostWindow::pumpMessages (2);
#else
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
#endif
    }
}

// A null pointer gives an empty string, like an empty text. The length of the encoding depends on
// the value: below 0x80 one byte, below 0x800 two, otherwise three. The degree sign, 0x00B0, takes
// the middle branch: 0xC0 | 2 and 0x80 | 0x30 give the bytes C2 B0.
std::string toUtf8 (const Vst::TChar* text)
{
    std::string result;

    for (; text != nullptr && *text != 0; ++text)
    {
        const auto c = (std::uint32_t) *text;

        if (c < 0x80)
            result += (char) c;
        else if (c < 0x800)
        {
            result += (char) (0xC0 | (c >> 6));
            result += (char) (0x80 | (c & 0x3F));
        }
        else
        {
            result += (char) (0xE0 | (c >> 12));
            result += (char) (0x80 | ((c >> 6) & 0x3F));
            result += (char) (0x80 | (c & 0x3F));
        }
    }

    return result;
}

// Writes two upper-case digits per byte with a space between bytes, high half first: a byte of
// 0x3F becomes "3F". Sixteen bytes thus give 32 digits and 15 spaces, 47 characters.
std::string hexOf (const ClassId& cid)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;

    for (size_t i = 0; i < cid.size(); ++i)
    {
        if (i > 0)
            text += ' ';

        text += digits[cid[i] >> 4];
        text += digits[cid[i] & 15];
    }

    return text;
}

//==============================================================================
class MemoryStream final : public IBStream
{
public:
    std::vector<std::uint8_t> bytes;
    // One cursor serves both reading and writing. After a plug-in has written its state it stands
    // at the end, so whoever hands the same stream on for reading must first set it back to 0.
    int64 position = 0;

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto available = (int64) bytes.size() - position;
        // Clamped at both ends: with 10 bytes stored and the position at 8, a request for 4 yields
        // 2. A negative request, or a position that seek has put past the end, yields 0 and leaves
        // the position alone.
        const auto count = (int32) std::max<int64> (0, std::min<int64> (numBytes, available));

        if (count > 0)
            std::memcpy (buffer, bytes.data() + position, (size_t) count);

        position += count;

        if (numBytesRead != nullptr)
            *numBytesRead = count;

        // Reading at the end is a success with 0 bytes, not an error, so a plug-in that reads
        // until nothing is left has to look at numBytesRead.
        return kResultOk;
    }

    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        // Refused before the casts to size_t below, where a negative count would turn into a huge
        // one.
        if (numBytes < 0)
            return kInvalidArgument;

        // Grows only when the write passes the end; otherwise it overwrites in place. With 10
        // bytes stored and the position at 8, writing 4 replaces two bytes and extends the stream
        // to 12. If the position lay beyond the end, resize fills the gap with zeros.
        if ((size_t) (position + numBytes) > bytes.size())
            bytes.resize ((size_t) (position + numBytes));

        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;

        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;

        return kResultOk;
    }

    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // Any mode other than set or current counts from the end, so a seek to the end with pos -4
        // on 10 bytes lands at 6.
        const auto base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        const auto target = base + pos;

        // A target before the start is refused with the position unchanged. One past the end is
        // accepted; read and write deal with it.
        if (target < 0)
            return kInvalidArgument;

        position = target;

        if (result != nullptr)
            *result = position;

        return kResultOk;
    }

    tresult PLUGIN_API tell (int64* pos) override
    {
        if (pos == nullptr)
            return kInvalidArgument;

        *pos = position;
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<MemoryStream, IBStream> (this, iid, obj);
    }

    CORVALIN_HOST_REFCOUNT
};

// The changes of one parameter within one block, as pairs of sample offset and normalised value.
class ParameterQueue final : public Vst::IParamValueQueue
{
public:
    explicit ParameterQueue (Vst::ParamID idToUse) : id (idToUse) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;

        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }

    // Points are kept in the order they are added and are not sorted by offset. VST 3 expects
    // ascending offsets within a queue, so several changes of one parameter have to be added in
    // that order.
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

// The list of parameter queues passed to the processor for one block. Plugin::process builds it on
// its stack, so the pointers it hands out are good only during that call.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }

    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // A parameter gets one queue however many points it has, so an existing queue is looked
        // for first and its index returned. The search is linear, which suits the few changes a
        // block carries here.
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->id == id)
            {
                index = (int32) i;
                return queues[i].get();
            }
        }

        index = (int32) queues.size();
        // Queues are held by pointer so that those already handed out stay valid when the vector
        // grows and moves its elements.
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

class HostApplication final : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        copyAscii (name, "corvalin-host");
        return kResultOk;
    }

    // The host creates no objects for plug-ins, such as the messages a component and controller
    // could exchange. obj is cleared so that a caller that ignores the result finds null.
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

// Receives what the controller tells the host. Edits made by the plug-in are acknowledged but not
// put into pendingChanges, so this host does not pass them on to the processor; only restart
// requests are kept.
class ComponentHandler final : public Vst::IComponentHandler
{
public:
    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        // Requests accumulate until resetRestartFlags clears them: a call with 2 followed by one
        // with 8 leaves 10. The atomic lets one thread set flags while another reads them.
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

// What the plug-in holds pointers to during its life. The Plugin destructor releases the component
// and controller in its body, before its members are destroyed, so these objects outlive every use
// made of them there.
struct Plugin::HostObjects
{
    HostApplication application;
    ComponentHandler handler;
};

//==============================================================================
std::unique_ptr<Module> Module::load (const std::string& bundlePath, std::string& error)
{
    namespace fs = std::filesystem;
    // The binary is named after the bundle without its extension: Foo.vst3 leads to
    // Contents/x86_64-linux/Foo.so, or to Contents/x86_64-win/Foo.vst3 on Windows. A bundle folder
    // that has been renamed without its binary is therefore not found.
    const fs::path bundle (bundlePath);
#if defined(_WIN32)
    const auto library = bundle / "Contents" / "x86_64-win" / (bundle.stem().string() + ".vst3");
#else
    const auto library = bundle / "Contents" / "x86_64-linux" / (bundle.stem().string() + ".so");
#endif

    // Owned from here on, so that an early return closes the library through the destructor, which
    // for that reason copes with a null handle and a null factory.
    std::unique_ptr<Module> module (new Module());
    module->handle = openLibrary (library.string(), error);

    if (module->handle == nullptr)
        return nullptr;

    using FactoryFunction = IPluginFactory* (PLUGIN_API*) ();
    auto getFactory = reinterpret_cast<FactoryFunction> (findSymbol (module->handle, "GetPluginFactory"));

#if defined(_WIN32)
    using EntryFunction = bool (PLUGIN_API*) ();
    auto entry = reinterpret_cast<EntryFunction> (findSymbol (module->handle, "InitDll"));
    // InitDll is optional on Windows, so its absence counts as success. ModuleEntry on the other
    // platform is required and receives the library handle.
    const auto entered = [&] { return entry == nullptr || entry(); };
#else
    using EntryFunction = bool (*) (void*);
    auto entry = reinterpret_cast<EntryFunction> (findSymbol (module->handle, "ModuleEntry"));
    const auto entered = [&] { return entry != nullptr && entry (module->handle); };
#endif

    if (getFactory == nullptr)
    {
        error = "the module lacks GetPluginFactory";
        return nullptr;
    }

    // The entry function has to succeed before GetPluginFactory is called, since the module sets
    // itself up there.
    if (! entered())
    {
        error = "the module's entry function failed or is missing";
        return nullptr;
    }

    module->pluginFactory = getFactory();

    if (module->pluginFactory == nullptr)
    {
        error = "GetPluginFactory returned no factory";
        return nullptr;
    }

    // Read once, so that threads creating instances at once only read it.
    module->knownClasses = module->classes();

    return module;
}

// The factory goes first, then the module's exit function runs, and the library is closed last,
// because both calls execute code inside it. For the same reason every Plugin made from this
// module, and every editor of it, must be destroyed before the module.
Module::~Module()
{
    if (pluginFactory != nullptr)
        pluginFactory->release();

    if (handle != nullptr)
    {
#if defined(_WIN32)
        if (auto exitFunction = reinterpret_cast<bool (PLUGIN_API*) ()> (findSymbol (handle, "ExitDll")))
#else
        if (auto exitFunction = reinterpret_cast<bool (*)()> (findSymbol (handle, "ModuleExit")))
#endif
            exitFunction();

        closeLibrary (handle);
    }
}

FactoryInfo Module::factoryInfo() const
{
    PFactoryInfo info {};
    pluginFactory->getFactoryInfo (&info);
    return { info.vendor, info.url, info.email, info.flags };
}

std::vector<ClassInfo> Module::classes() const
{
    std::vector<ClassInfo> result;
    // Vendor, version, subcategories and SDK version come only from the second factory interface.
    // With an older factory those fields keep their defaults and the four basic ones are filled.
    FUnknownPtr<IPluginFactory2> factory2 (pluginFactory);

    for (int32 i = 0; i < pluginFactory->countClasses(); ++i)
    {
        ClassInfo entry;

        if (factory2)
        {
            // Zeroed for each class, since the result of the call is not examined: a class the
            // factory does not describe then shows as an empty entry rather than as a copy of the
            // one before.
            PClassInfo2 info {};
            factory2->getClassInfo2 (i, &info);
            entry = { toClassId (info.cid), info.cardinality, info.category,    info.name,
                      info.classFlags,      info.subCategories, info.vendor, info.version,
                      info.sdkVersion };
        }
        else
        {
            PClassInfo info {};
            pluginFactory->getClassInfo (i, &info);
            entry.cid = toClassId (info.cid);
            entry.cardinality = info.cardinality;
            entry.category = info.category;
            entry.name = info.name;
        }

        result.push_back (entry);
    }

    return result;
}

// Returns the first class of the category, or null. The pointer leads into knownClasses and must
// not be kept longer than the module.
const ClassInfo* Module::findClass (const std::string& category) const
{
    for (auto& entry : knownClasses)
        if (entry.category == category)
            return &entry;

    return nullptr;
}

// An empty string stands for both a module without the compatibility class and one whose class
// cannot be created.
std::string Module::compatibilityJson() const
{
    const auto* entry = findClass (CorvalinVst3::pluginCompatibilityClass);

    if (entry == nullptr)
        return {};

    CorvalinVst3::IPluginCompatibility* compatibility = nullptr;

    // The parameter type is a character pointer, but what is passed are the 16 raw bytes of the
    // class identifier.
    if (pluginFactory->createInstance ((FIDString) entry->cid.data(), CorvalinVst3::IPluginCompatibility::iid,
                                       (void**) &compatibility)
            != kResultOk
        || compatibility == nullptr)
        return {};

    MemoryStream stream;
    compatibility->getCompatibilityJSON (&stream);
    compatibility->release();
    // Taken straight from the stored bytes, so the stream needs no rewinding first.
    return std::string (stream.bytes.begin(), stream.bytes.end());
}

//==============================================================================
Plugin::Plugin (const Module& module) : host (std::make_unique<HostObjects>())
{
    auto* factory = module.factory();
    const auto* audioClass = module.findClass (kVstAudioEffectClass);

    if (audioClass == nullptr)
        return;

    const auto audioCid = audioClass->cid;

    if (factory->createInstance ((FIDString) audioCid.data(), Vst::IComponent::iid, (void**) &component) != kResultOk)
        return;

    // Initialised before anything else is asked of it, as VST 3 requires. The application object
    // passed here must live until terminate.
    component->initialize (&host->application);
    component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);

    TUID controllerCid;

    // Two designs are accepted. If the component itself answers for the controller interface, both
    // pointers lead to one object, which is already initialised. Otherwise the component names a
    // controller class, which is created and initialised here. separateController records which
    // case holds, so that the destructor terminates a controller only if it was initialised on its
    // own.
    if (component->queryInterface (Vst::IEditController::iid, (void**) &controller) != kResultOk
        || controller == nullptr)
    {
        if (component->getControllerClassId (controllerCid) == kResultOk
            && factory->createInstance (controllerCid, Vst::IEditController::iid, (void**) &controller) == kResultOk)
        {
            separateController = true;
            controller->initialize (&host->application);
        }
    }

    if (controller == nullptr)
        return;

    controller->setComponentHandler (&host->handler);

    if (separateController)
    {
        component->queryInterface (Vst::IConnectionPoint::iid, (void**) &componentConnection);
        controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &controllerConnection);

        // The two halves are linked only if both offer a connection point, and then in both
        // directions, since each learns of its peer by its own connect call. Without the link they
        // could not send messages to each other.
        if (componentConnection != nullptr && controllerConnection != nullptr)
        {
            componentConnection->connect (controllerConnection);
            controllerConnection->connect (componentConnection);
        }

        // Hosts hand the component's state to a fresh controller.
        MemoryStream stream;

        if (component->getState (&stream) == kResultOk)
        {
            // getState has left the cursor at the end; without this the controller would read 0
            // bytes.
            stream.position = 0;
            controller->setComponentState (&stream);
        }
    }
}

// Undoes the constructor in reverse: processing stops before the component is deactivated, the
// halves are disconnected before either is terminated, and the component goes last. The stop calls
// are sent even if the caller has already made them.
Plugin::~Plugin()
{
    if (processor != nullptr)
    {
        processor->setProcessing (false);
        component->setActive (false);
    }

    // The same condition as for connecting, so that disconnect is called only on a pair that was
    // joined.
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
        // Takes the handler away before the release, so that a controller kept alive by another
        // reference no longer calls into this Plugin.
        controller->setComponentHandler (nullptr);

        if (separateController)
            controller->terminate();

        // Released in both designs: queryInterface added a reference even when the controller and
        // the component are one object.
        controller->release();
    }

    if (processor != nullptr)
        processor->release();

    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

bool Plugin::setBusArrangement (int inputChannels, int outputChannels)
{
    // Turns a channel count into a speaker layout. A count without a case of its own takes the
    // default, stereo plus centre, which is the layout for 3 channels.
    auto arrangementFor = [] (int channels) -> Vst::SpeakerArrangement
    {
        switch (channels)
        {
            case 0:  return Vst::SpeakerArr::kEmpty;
            case 1:  return Vst::SpeakerArr::kMono;
            case 2:  return Vst::SpeakerArr::kStereo;
            case 6:  return Vst::SpeakerArr::k51;
            default: return Vst::SpeakerArr::kStereo | Vst::kSpeakerC;
        }
    };

    Vst::SpeakerArrangement inputs[] = { arrangementFor (inputChannels) };
    Vst::SpeakerArrangement outputs[] = { arrangementFor (outputChannels) };
    // One input and one output bus are proposed together, and the plug-in takes or refuses the
    // pair. The remembered counts change only on acceptance, so after a refusal they still
    // describe the layout in force.
    const auto accepted = processor->setBusArrangements (inputs, 1, outputs, 1) == kResultTrue;

    if (accepted)
    {
        currentInputChannels = inputChannels;
        currentOutputChannels = outputChannels;
    }

    return accepted;
}

// Call it while the component is inactive, before setActive, as VST 3 demands. The mode and sample
// size fixed here must match those process fills in, and no block may be longer than
// maximumBlockSize.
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
        // Buses start out inactive in VST 3, so the main input and output are switched on before
        // the component is. Deactivating leaves the bus states as they are.
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    }

    return component->setActive (shouldBeActive) == kResultOk;
}

bool Plugin::setProcessing (bool shouldProcess) { return processor->setProcessing (shouldProcess) == kResultOk; }

int Plugin::latencySamples() const { return (int) processor->getLatencySamples(); }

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

// Reads the whole parameter list anew for each call, so look an identifier up once and keep it
// rather than asking per block. The title must match exactly, the first match wins, and 0xffffffff
// means there was none.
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

// A change takes two paths: the controller shows it at once, while the processor gets it with the
// next process call, at sampleOffset within that block. No lock guards the pending list, so call
// this on the thread that calls process or while no block is being processed.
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

double Plugin::normalisedFromText (std::uint32_t id, const std::string& text) const
{
    Steinberg::Vst::String128 typed {};

    // Characters are widened one at a time, so the text should be ASCII. It is cut at 127
    // characters, and the zeroed array supplies the terminator.
    for (size_t i = 0; i < text.size() && i + 1 < 128; ++i)
        typed[i] = (Steinberg::Vst::TChar) text[i];

    // Normalised values lie between 0 and 1, so -1 cannot be mistaken for one and tells the caller
    // that the text was not understood.
    Steinberg::Vst::ParamValue normalised = -1.0;
    return controller->getParamValueByString (id, typed, normalised) == Steinberg::kResultOk ? normalised : -1.0;
}

bool Plugin::process (const float* const* input, float* const* output, int channelCount, int numSamples)
{
    ParameterChanges changes;

    for (const auto& [id, point] : pendingChanges)
    {
        int32 index = 0;
        // Groups changes by parameter: pending entries for 7, 7 and 9 become two queues, the first
        // with two points. index receives first the queue's and then the point's position; neither
        // is used.
        changes.addParameterData (id, index)->addPoint (point.first, point.second, index);
    }

    // Cleared before the call, so a change is delivered once, even if the block then fails.
    pendingChanges.clear();

    // Both buses get the same channel count, so input and output must each hold at least
    // channelCount channels of numSamples samples. The two may be the same buffers, for processing
    // in place.
    Vst::AudioBusBuffers inputBus {}, outputBus {};
    inputBus.numChannels = channelCount;
    inputBus.channelBuffers32 = const_cast<float**> (input);
    outputBus.numChannels = channelCount;
    outputBus.channelBuffers32 = const_cast<float**> (output);

    // Zeroing leaves the pointers for events, transport and output parameter changes null: this
    // host supplies none of them.
    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &changes;

    return processor->process (data) == kResultOk;
}

std::vector<std::uint8_t> Plugin::getState() const
{
    MemoryStream stream;
    component->getState (&stream);
    return stream.bytes;
}

// The component reads the state first, then the controller gets the same bytes from the start, so
// that both halves agree. If the component refuses, the controller is left untouched and false is
// returned.
bool Plugin::setState (const std::vector<std::uint8_t>& state)
{
    MemoryStream stream;
    stream.bytes = state;

    if (component->setState (&stream) != kResultOk)
        return false;

    stream.position = 0;
    controller->setComponentState (&stream);
    return true;
}

std::int32_t Plugin::restartFlags() const { return host->handler.restartFlags; }
void Plugin::resetRestartFlags() { host->handler.restartFlags = 0; }
#if defined(_WIN32)
using HostWindow = Win32HostWindow;
const auto hostWindowType = kPlatformTypeHWND;
#else
using HostWindow = X11HostWindow;
const auto hostWindowType = kPlatformTypeX11EmbedWindowID;

//==============================================================================
// The host's run loop: the plug-in registers its file descriptors and timers with it, and pump
// serves them on the calling thread.
class HostRunLoop final : public Linux::IRunLoop
{
public:
    using Clock = std::chrono::steady_clock;

    // One watched descriptor. The handler pointer is not reference-counted, so the plug-in has to
    // unregister it before destroying the object.
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };

    struct TimerEntry
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        // Absolute time of the next call, so the time spent in other handlers does not shift it.
        Clock::time_point due;
    };

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        handlers.push_back ({ handler, fd });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        const auto before = handlers.size();
        // Removes every descriptor registered under this handler, not just one; kResultFalse says
        // there was none.
        handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                        [handler] (const Handler& h) { return h.handler == handler; }),
                        handlers.end());
        return handlers.size() != before ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override
    {
        if (handler == nullptr)
            return kInvalidArgument;

        // An interval of 0 is raised to 1 ms; otherwise the timer would be due at all times and
        // pump would not sleep. The first call comes one full interval after registration.
        const auto interval = std::chrono::milliseconds (std::max<Linux::TimerInterval> (1, milliseconds));
        timers.push_back ({ handler, interval, Clock::now() + interval });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        const auto before = timers.size();
        timers.erase (std::remove_if (timers.begin(), timers.end(),
                                      [handler] (const TimerEntry& t) { return t.handler == handler; }),
                      timers.end());
        return timers.size() != before ? kResultTrue : kResultFalse;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answerQuery<HostRunLoop, Linux::IRunLoop> (this, iid, obj);
    }

    CORVALIN_HOST_REFCOUNT

    // Handlers may register and unregister from inside their callbacks, so each round works on
    // a copy and skips what has been unregistered meanwhile.
    void pump (int waitMs)
    {
        const auto now = Clock::now();
        auto wait = std::chrono::milliseconds (waitMs);

        // The sleep ends at the nearest timer: with waitMs 100 and a timer due in 16 ms, poll
        // waits 16. An overdue timer gives 0. Fractions are cut, so 2.7 ms left means a wait of 2,
        // and a timer not yet due is left to a later round.
        for (const auto& timer : timers)
            wait = std::min (wait, std::chrono::duration_cast<std::chrono::milliseconds> (
                                       std::max (timer.due - now, Clock::duration::zero())));

        const auto ready = handlers;
        std::vector<pollfd> fds;

        for (const auto& h : ready)
            fds.push_back ({ h.fd, POLLIN, 0 });

        ::poll (fds.data(), (nfds_t) fds.size(), (int) wait.count());

        for (size_t i = 0; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (ready[i]))
                ready[i].handler->onFDIsSet (ready[i].fd);

        // Copied only after the descriptor handlers have run, so timers they added or removed are
        // already taken into account.
        const auto dueTimers = timers;

        for (const auto& timer : dueTimers)
        {
            if (timer.due > Clock::now() || ! isRegistered (timer.handler))
                continue;

            // Set anew before the callback, which may change the list, and counted from now rather
            // than from the old due time. Missed calls are therefore dropped: a 10 ms timer served
            // 35 ms late is called once and is next due in 10 ms.
            for (auto& entry : timers)
                if (entry.handler == timer.handler)
                    entry.due = Clock::now() + entry.interval;

            timer.handler->onTimer();
        }
    }

    // Compares the descriptor as well as the handler, so a handler that has moved to another
    // descriptor is not called for the old one.
    bool isRegistered (const Handler& h) const
    {
        return std::any_of (handlers.begin(), handlers.end(),
                            [&h] (const Handler& other) { return other.handler == h.handler && other.fd == h.fd; });
    }

    bool isRegistered (Linux::ITimerHandler* handler) const
    {
        return std::any_of (timers.begin(), timers.end(),
                            [handler] (const TimerEntry& t) { return t.handler == handler; });
    }

    std::vector<Handler> handlers;
    std::vector<TimerEntry> timers;
};

// The host's plug frame: it resizes the host window when the plug-in asks, and hands out the
// run loop to plug-ins that query it for one.
#endif

class PlugFrame final : public IPlugFrame
{
public:
    tresult PLUGIN_API resizeView (IPlugView* resizedView, ViewRect* newSize) override
    {
        if (resizedView == nullptr || newSize == nullptr)
            return kInvalidArgument;

        // Noted even when no window is set, so resizeRequests lists what the plug-in asked for in
        // order. Sizes set by EditorWindow::resize do not appear there.
        requests.push_back ({ newSize->getWidth(), newSize->getHeight() });

        if (window != nullptr)
            window->resize (newSize->getWidth(), newSize->getHeight());

        // The host confirms the new size with onSize, as the interface asks of it.
        resizedView->onSize (newSize);
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
#if ! defined(_WIN32)
        // The run loop is an object of its own with its own count, so references to it are not
        // mixed with those to the frame.
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            return runLoop.queryInterface (iid, obj);
#endif

        return answerQuery<PlugFrame, IPlugFrame> (this, iid, obj);
    }

    CORVALIN_HOST_REFCOUNT

#if ! defined(_WIN32)
    HostRunLoop runLoop;
#endif
    // Borrowed from EditorWindow::Host, which owns the window; null until the editor's constructor
    // has opened one.
    HostWindow* window = nullptr;
    std::vector<EditorWindow::Size> requests;
};

// Members are destroyed in reverse order, so the window goes before the frame that points to it.
// The view must be closed before either, which the EditorWindow destructor sees to.
struct EditorWindow::Host
{
    PlugFrame frame;
    std::unique_ptr<HostWindow> window;
};

void EditorWindow::prepareHostProcess() { HostWindow::prepareProcess(); }

// On each failure error is set or passed to the window's open call, a view already created is
// released, and view stays null. It is assigned only at the end, so a non-null view means one that
// is attached.
EditorWindow::EditorWindow (const Plugin& plugin, std::string& error) : host (std::make_unique<Host>())
{
    auto* controller = plugin.getController();

    if (controller == nullptr)
    {
        error = "the plug-in has no controller";
        return;
    }

    auto* created = controller->createView (Vst::ViewType::kEditor);

    if (created == nullptr)
    {
        error = "the controller gives no editor view";
        return;
    }

    if (created->isPlatformTypeSupported (hostWindowType) != kResultTrue)
    {
        error = std::string ("the view does not take a window of type ") + hostWindowType;
        created->release();
        return;
    }

    ViewRect rect;
    created->getSize (&rect);
    // Raised to at least 1 x 1, because the window system does not accept a window without area
    // and a view may report an empty rectangle at this point.
    host->window = HostWindow::open (std::max (1, rect.getWidth()), std::max (1, rect.getHeight()), error);

    if (host->window == nullptr)
    {
        created->release();
        return;
    }

    host->frame.window = host->window.get();
    // The frame comes before attached: a Linux plug-in asks it for the run loop while attaching,
    // and may already call resizeView then.
    created->setFrame (&host->frame);

    if (created->attached ((void*) host->window->windowId(), hostWindowType) != kResultTrue)
    {
        error = "the view refused to attach to the host's window";
        // The frame dies with this object, so the view must forget it before being released, in
        // case the plug-in still holds a reference to the view.
        created->setFrame (nullptr);
        created->release();
        return;
    }

    view = created;
}

EditorWindow::~EditorWindow()
{
    if (view != nullptr)
        close();
}

EditorWindow::Size EditorWindow::viewSize() const
{
    ViewRect rect;

    if (view == nullptr || view->getSize (&rect) != kResultTrue)
        return {};

    return { rect.getWidth(), rect.getHeight() };
}

EditorWindow::Size EditorWindow::hostWindowSize() const
{
    Size result;

    if (host->window != nullptr)
        host->window->size (result.width, result.height);

    return result;
}

int EditorWindow::embeddedWindowCount() const
{
    return host->window != nullptr ? host->window->childCount() : 0;
}

EditorWindow::Size EditorWindow::embeddedWindowSize() const
{
    Size result;

    if (host->window != nullptr)
        host->window->firstChildSize (result.width, result.height);

    return result;
}

bool EditorWindow::embeddedWindowShowsPicture() const
{
    return host->window != nullptr && host->window->firstChildHasNonBlackPixel();
}

bool EditorWindow::canResize() const { return view != nullptr && view->canResize() == kResultTrue; }

// Asks without resizing anything. The view adjusts the rectangle in place to the nearest size it
// takes; an empty Size means there is no view or it refused.
EditorWindow::Size EditorWindow::constrain (Size requested) const
{
    ViewRect rect (0, 0, requested.width, requested.height);

    if (view == nullptr || view->checkSizeConstraint (&rect) != kResultTrue)
        return {};

    return { rect.getWidth(), rect.getHeight() };
}

EditorWindow::Size EditorWindow::resize (Size requested)
{
    // The size is settled first, and the window, the view and the returned value then all use it:
    // if the view turns 800 x 330 into 725 x 330, all three have the latter. Callers should go by
    // the returned size, not the requested one.
    const auto applied = constrain (requested);

    if (view == nullptr || applied.width <= 0 || applied.height <= 0)
        return {};

    host->window->resize (applied.width, applied.height);
    ViewRect rect (0, 0, applied.width, applied.height);
    view->onSize (&rect);
    return applied;
}

const std::vector<EditorWindow::Size>& EditorWindow::resizeRequests() const { return host->frame.requests; }

#if defined(_WIN32)
// On Windows the plug-in's message thread is the host's: its timers and events are this thread's
// messages, and it registers nothing with the host.
void EditorWindow::pump (int rounds, int waitMs)
{
    for (int i = 0; i < rounds; ++i)
        Win32HostWindow::pumpMessages (waitMs);
}

int EditorWindow::registeredEventHandlers() const { return 0; }
int EditorWindow::registeredTimers() const { return 0; }
#else
// Nothing serves the plug-in's timers and descriptors between calls, so the editor stands still
// unless the caller keeps pumping. Each round sleeps at most waitMs; pump (1, 100) returns after
// 100 ms at the latest, plus the time its handlers take.
void EditorWindow::pump (int rounds, int waitMs)
{
    for (int i = 0; i < rounds; ++i)
        host->frame.runLoop.pump (waitMs);
}

// Counts registrations, so a handler watching two descriptors counts twice. Read after close,
// anything above 0 is what the plug-in has left registered.
int EditorWindow::registeredEventHandlers() const { return (int) host->frame.runLoop.handlers.size(); }
int EditorWindow::registeredTimers() const { return (int) host->frame.runLoop.timers.size(); }
#endif

int EditorWindow::close()
{
    if (view == nullptr)
        return closedViewReferences;

    // The view is detached while frame and run loop are still in place, so it can unregister its
    // handlers; only then is the frame withdrawn and the reference dropped. The host window itself
    // stays open until this object is destroyed.
    view->removed();
    view->setFrame (nullptr);
    // The count left after the host's own reference is gone: 0 means nobody holds the view any
    // more. It is stored so that a second close returns the same number without touching the view.
    closedViewReferences = (int) view->release();
    view = nullptr;
    return closedViewReferences;
}

// The count starts at 1 for the host itself, so a count of 3 means the plug-in holds 2 references.
int EditorWindow::frameReferencesHeldByPlugin() const { return host->frame.refs - 1; }
#if defined(_WIN32)
int EditorWindow::runLoopReferencesHeldByPlugin() const { return 0; }
#else
int EditorWindow::runLoopReferencesHeldByPlugin() const { return host->frame.runLoop.refs - 1; }
#endif
} // namespace corvalin::host
