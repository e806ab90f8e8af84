#pragma once

// An X server of its own (Xvfb) for whatever opens editor windows without a desktop: the editor
// tests and the editor cost tool.

#include <string>

#include <sys/types.h>

namespace corvalin::host
{
/** An Xvfb server on a display number that it picks itself (-displayfd), stopped at the end and
    also if this process dies first. On failure name is empty and error says why. */
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();

    /** The server's process, to read its CPU time; -1 when it did not start. */
    pid_t processId() const { return pid; }

    std::string name, error;

private:
    void reap();

    pid_t pid = -1;

    VirtualDisplay (const VirtualDisplay&) = delete;
    VirtualDisplay& operator= (const VirtualDisplay&) = delete;
};
} // namespace corvalin::host
