#pragma once

// The host's side of an embedded editor on Linux: one top-level X11 window on its own display
// connection. Kept apart so that the X headers' macros stay out of the VST3 code.

#include <cstdint>
#include <memory>
#include <string>

namespace corvalin::host
{
class X11HostWindow
{
public:
    /** XInitThreads and a non-fatal error handler, once per process. */
    static void prepareProcess();

    /** Opens the display named by DISPLAY and maps a window of the given size on it; returns null
        and sets error when there is no display. */
    static std::unique_ptr<X11HostWindow> open (int width, int height, std::string& error);
    ~X11HostWindow();

    /** The window's id, as a host hands it to a view of type "X11EmbedWindowID". */
    std::uintptr_t windowId() const { return window; }

    void resize (int width, int height);
    void size (int& width, int& height) const;

    /** The plug-in's windows inside this one, as the X server has them now. */
    int childCount() const;
    void firstChildSize (int& width, int& height) const;
    bool firstChildHasNonBlackPixel() const;

private:
    X11HostWindow() = default;

    void* display = nullptr;
    std::uintptr_t window = 0;
};
} // namespace corvalin::host
