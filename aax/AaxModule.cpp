// The module's entry points. They hold the framework for as long as the host keeps the module
// started, with the message thread that the framework's plug-ins run on Linux, where no host
// loop drives its timers.

// The framework's message thread needs its X11 declarations, as the framework's own clients do.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "aax/AaxHostInterface.h"

#include "aax/AaxDescription.h"
#include "aax/AaxInstance.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <cstring>
#include <mutex>

namespace
{
using namespace corvalin::aax;

// Keeps no list of what it creates: each new instance goes to the host, which ends it with
// release(), and only the shared counter remembers that it is alive.
class InstanceFactory final : public ClassFactory
{
public:
    explicit InstanceFactory (std::atomic<int>& counter) : liveInstances (counter) {}

    Result createInstance (TypeId plugInId, Instance** instance) override
    {
        if (instance == nullptr)
            return errorNullObject;

        *instance = AaxInstance::create (plugInId, liveInstances);
        // An unknown id also leaves null in the host's pointer, as the result of create is stored
        // before it is tested.
        return *instance != nullptr ? success : errorUnknownId;
    }

private:
    std::atomic<int>& liveInstances;
};

// The order of the members matters: factory binds to liveInstances, so the counter is declared
// first, and destruction in reverse order ends messageThread before framework.
struct ModuleState
{
    std::mutex mutex;
    int startCount = 0;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
#if JUCE_LINUX || JUCE_BSD
    // On Windows the host's own message loop serves the framework.
    std::unique_ptr<juce::MessageThread> messageThread;
#endif
    std::atomic<int> liveInstances { 0 };
    InstanceFactory factory { liveInstances };

    // Takes the mutex itself, and std::mutex is not recursive, so a caller that already holds it
    // must read startCount directly.
    bool isStarted()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return startCount > 0;
    }
};

// Built on the first call from any entry point, which C++ makes thread-safe, so the mutex exists
// even before ACFStartup.
ModuleState& moduleState()
{
    static ModuleState state;
    return state;
}
} // namespace

Result ACFStartup()
{
    auto& state = moduleState();
    const std::lock_guard<std::mutex> lock (state.mutex);

    // Only the step from 0 to 1 builds the framework. After two startups the count is 2; the first
    // shutdown lowers it to 1 and keeps everything, the second tears it down.
    if (state.startCount++ == 0)
    {
        state.framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
#if JUCE_LINUX || JUCE_BSD
        state.messageThread = std::make_unique<juce::MessageThread>();
#endif
    }

    return success;
}

Result ACFShutdown()
{
    auto& state = moduleState();
    const std::lock_guard<std::mutex> lock (state.mutex);

    if (state.startCount == 0)
        return errorWrongState;

    // Only the last shutdown is refused for live instances. The count stays at 1, so the host can
    // release them and call again.
    if (state.startCount == 1 && state.liveInstances > 0)
        return errorInUse;

    if (--state.startCount == 0)
    {
#if JUCE_LINUX || JUCE_BSD
        // Reverse of the startup order: the thread ends while the framework it serves still
        // exists.
        state.messageThread.reset();
#endif
        state.framework.reset();
    }

    return success;
}

Result ACFRegisterPlugin (Collection* collection)
{
    if (collection == nullptr)
        return errorNullObject;

    // describePlugIn builds a processor, which needs the framework running.
    if (! moduleState().isStarted())
        return errorWrongState;

    return describePlugIn (*collection);
}

Result ACFRegisterComponent (std::uint32_t index, ClassInfo* info)
{
    if (info == nullptr)
        return errorNullObject;

    if (! moduleState().isStarted())
        return errorWrongState;

    if (index != 0)
        return errorIndexOutOfRange;

    info->effectIdentifier = effectIdentifier();
    return success;
}

Result ACFGetClassFactory (const char* identifier, ClassFactory** factory)
{
    if (identifier == nullptr || factory == nullptr)
        return errorNullObject;

    auto& state = moduleState();

    if (! state.isStarted())
        return errorWrongState;

    // Compares the text, not the pointer, so the host may pass its own copy of the identifier.
    if (std::strcmp (identifier, effectIdentifier()) != 0)
        return errorUnknownId;

    *factory = &state.factory;
    return success;
}

// Reads the atomic counter without the mutex and ignores startCount, so it also answers success
// before any startup.
Result ACFCanUnloadNow() { return moduleState().liveInstances == 0 ? success : errorInUse; }

Result ACFGetSDKVersion (std::uint64_t* version)
{
    if (version == nullptr)
        return errorNullObject;

    *version = interfaceVersion;
    return success;
}
