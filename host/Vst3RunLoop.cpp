/*
 * Keeps the plug-in's file descriptors and timers in two lists and calls their handlers from pump.
 * Nothing runs between calls to pump, so the host has to call it regularly. The lists have no
 * lock, so registering and pumping belong on one thread. Handlers are kept as plain pointers and
 * must be unregistered before they are destroyed.
 */
#include "host/Vst3RunLoop.h"

#include <algorithm>
#include <poll.h>

namespace corvalin::host
{
using namespace Steinberg;

tresult PLUGIN_API HostRunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    handlers.push_back ({ handler, fd });
    return kResultTrue;
}

// Removes every descriptor registered with this handler, not just one; kResultFalse means there
// was none.
tresult PLUGIN_API HostRunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const auto before = handlers.size();
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(),
                                    [handler] (const Handler& h) { return h.handler == handler; }),
                    handlers.end());
    return handlers.size() != before ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API HostRunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr)
        return kInvalidArgument;

    // At least 1 ms: with an interval of 0 the timer would be due at all times and pump would
    // never wait.
    const auto interval = std::chrono::milliseconds (std::max<Linux::TimerInterval> (1, milliseconds));
    timers.push_back ({ handler, interval, Clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API HostRunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const auto before = timers.size();
    timers.erase (std::remove_if (timers.begin(), timers.end(),
                                  [handler] (const TimerEntry& t) { return t.handler == handler; }),
                  timers.end());
    return timers.size() != before ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API HostRunLoop::queryInterface (const TUID iid, void** obj)
{
    return answerQuery<HostRunLoop, Linux::IRunLoop> (this, iid, obj);
}

// Handlers may register and unregister from inside their callbacks, so each round works on
// a copy and skips what has been unregistered meanwhile.
void HostRunLoop::pump (int waitMs)
{
    const auto now = Clock::now();
    auto wait = std::chrono::milliseconds (waitMs);

    // Shortens the wait to the nearest due timer: with waitMs 50 and a timer due in 12 ms, poll
    // waits 12. An overdue timer counts as zero, because poll takes a negative timeout as waiting
    // without end.
    for (const auto& timer : timers)
        wait = std::min (wait, std::chrono::duration_cast<std::chrono::milliseconds> (
                                   std::max (timer.due - now, Clock::duration::zero())));

    const auto ready = handlers;
    std::vector<pollfd> fds;

    for (const auto& h : ready)
        fds.push_back ({ h.fd, POLLIN, 0 });

    ::poll (fds.data(), (nfds_t) fds.size(), (int) wait.count());

    // fds and ready have the same order, so one index serves both. Hang-ups and errors are passed
    // on as well, so that the handler can notice a closed descriptor.
    for (size_t i = 0; i < fds.size(); ++i)
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (ready[i]))
            ready[i].handler->onFDIsSet (ready[i].fd);

    const auto dueTimers = timers;

    for (const auto& timer : dueTimers)
    {
        if (timer.due > Clock::now() || ! isRegistered (timer.handler))
            continue;

        // The new due time goes into the live list, as dueTimers is only a copy, and before
        // onTimer, which may change that list. It counts from now, so ticks missed during a long
        // pause aren't made up for.
        for (auto& entry : timers)
            if (entry.handler == timer.handler)
                entry.due = Clock::now() + entry.interval;

        timer.handler->onTimer();
    }
}

bool HostRunLoop::isRegistered (const Handler& h) const
{
    return std::any_of (handlers.begin(), handlers.end(),
                        [&h] (const Handler& other) { return other.handler == h.handler && other.fd == h.fd; });
}

bool HostRunLoop::isRegistered (Linux::ITimerHandler* handler) const
{
    return std::any_of (timers.begin(), timers.end(), [handler] (const TimerEntry& t) { return t.handler == handler; });
}
} // namespace corvalin::host
