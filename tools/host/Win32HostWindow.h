#pragma once

// The host's side of an embedded editor on Windows: one top-level window whose client area the
// plug-in's view fills. The plug-in's message thread is the host's: whoever opens the window
// serves the thread's messages with pumpMessages.

#include <cstdint>
#include <memory>
#include <string>

namespace corvalin::host
{
class Win32HostWindow
{
public:
    /** Nothing to prepare on Windows. */
    static void prepareProcess() {}

    /** Opens a visible window whose client area has the given size; null and error on failure. */
    static std::unique_ptr<Win32HostWindow> open (int width, int height, std::string& error);
    ~Win32HostWindow();

    /** The window's handle, as a host hands it to a view of type "HWND". */
    std::uintptr_t windowId() const { return window; }

    void resize (int width, int height);
    void size (int& width, int& height) const;

    /** The plug-in's windows inside this one. */
    int childCount() const;
    void firstChildSize (int& width, int& height) const;
    bool firstChildHasNonBlackPixel() const;

    /** Dispatches the calling thread's messages, waiting at most waitMs for the first. */
    static void pumpMessages (int waitMs);

private:
    Win32HostWindow() = default;

    std::uintptr_t window = 0;
};
} // namespace corvalin::host
