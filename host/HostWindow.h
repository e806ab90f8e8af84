#pragma once

// The host's side of an embedded editor: one top-level window of the platform's own, into which
// the plug-in's view puts its window. On Linux an X11 window on a display connection of its own
// (X11HostWindow.cpp), on Windows a Win32 window (Win32HostWindow.cpp). Kept apart so that the
// platform headers' macros stay out of the VST3 code.

#include <cstdint>
#include <memory>
#include <string>

namespace corvalin::host
{
class HostWindow
{
public:
    /** On Linux XInitThreads and a non-fatal X error handler, once per process; nothing on Windows. */
    static void prepareProcess();

    /** Opens a window whose inside has the given size (on the display named by DISPLAY on Linux);
        returns null and sets error when it cannot. */
    static std::unique_ptr<HostWindow> open (int width, int height, std::string& error);
    ~HostWindow();

    /** The window's id, as a host hands it to a view of type "X11EmbedWindowID" or "HWND". */
    std::uintptr_t windowId() const { return window; }

    void resize (int width, int height);
    void size (int& width, int& height) const;

    /** The plug-in's windows inside this one, as the window system has them now. */
    int childCount() const;
    void firstChildSize (int& width, int& height) const;
    bool firstChildHasNonBlackPixel() const;

#if defined(_WIN32)
    /** Dispatches the calling thread's messages, waiting at most waitMs for the first. On Windows
        the plug-in's message thread is the host's: the thread that loaded the module. */
    static void pumpMessages (int waitMs);
#endif

private:
    HostWindow() = default;

    void* display = nullptr; // the X11 connection; none on Windows
    std::uintptr_t window = 0;
};
} // namespace corvalin::host
