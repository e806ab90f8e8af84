#pragma once

#include "host/Vst3HostObjects.h"

#include <pluginterfaces/gui/iplugview.h>

#include <chrono>
#include <vector>

namespace corvalin::host
{
/** The host's run loop (Steinberg::Linux::IRunLoop): the plug-in registers its file descriptors
    and timers with it, and pump serves them on the calling thread. */
class HostRunLoop final : public Steinberg::Linux::IRunLoop
{
public:
    using Clock = std::chrono::steady_clock;

    struct Handler
    {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };

    struct TimerEntry
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;

    CORVALIN_HOST_REFCOUNT

    /** Serves the ready file descriptors and due timers, waiting at most waitMs. */
    void pump (int waitMs);

    std::vector<Handler> handlers;
    std::vector<TimerEntry> timers;

private:
    bool isRegistered (const Handler& h) const;
    bool isRegistered (Steinberg::Linux::ITimerHandler* handler) const;
};
} // namespace corvalin::host
