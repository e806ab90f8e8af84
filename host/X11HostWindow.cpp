/*
 * Gives the host a plain black X11 window on a display connection of its own and asks the X server
 * about the child window an editor creates in it. Xlib queues requests, so methods that change
 * something end with XSync, and questions about children go through firstChild, which syncs first.
 * prepareProcess has to run before the first window is opened. Errors are ignored, so a failed
 * request shows only in its result.
 */
#include "host/HostWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace corvalin::host
{
namespace
{
Display* asDisplay (void* display)
{
    return static_cast<Display*> (display);
}

// The children as the server has them once every request made so far has been carried out.
Window firstChild (Display* display, Window parent, unsigned int& count)
{
    XSync (display, False);

    Window root = 0, parentOfParent = 0, first = 0;
    Window* children = nullptr;
    count = 0;

    // A result of 0 means the query failed, for instance because the window is gone. Without
    // children the list is null; both cases return 0 as the window.
    if (XQueryTree (display, parent, &root, &parentOfParent, &children, &count) != 0 && children != nullptr)
    {
        // The server lists children from the bottom of the stack to the top, so this is the lowest
        // one.
        if (count > 0)
            first = children[0];

        XFree (children);
    }

    return first;
}
// Xlib's default handler ends the process on the first error, whoever caused it.
int ignoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

void HostWindow::prepareProcess()
{
    // The static makes this run once, however often and from whichever thread it is called.
    // XInitThreads must come before any other Xlib call in the process, and the error handler
    // applies to every connection in it.
    static const bool prepared = []
    {
        XInitThreads();
        XSetErrorHandler (ignoreError);
        return true;
    }();

    (void) prepared;
}

std::unique_ptr<HostWindow> HostWindow::open (int width, int height, std::string& error)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        error = "cannot open the X display named by DISPLAY";
        return nullptr;
    }

    std::unique_ptr<HostWindow> result (new HostWindow());
    // Stored before anything else is done, so that the destructor closes the connection from here
    // on.
    result->display = display;

    const auto screen = DefaultScreen (display);
    result->window =
        XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, (unsigned int) width, (unsigned int) height, 0,
                             BlackPixel (display, screen), BlackPixel (display, screen));
    XStoreName (display, (Window) result->window, "corvalin-host");
    XMapWindow (display, (Window) result->window);
    // The editor may look the window up over another connection, so the server must have created
    // it before its id is handed out.
    XSync (display, False);
    return result;
}

HostWindow::~HostWindow()
{
    if (display != nullptr)
    {
        // Takes the child windows still inside with it. The connection is closed last, as the
        // window id has a meaning only on a live server connection.
        XDestroyWindow (asDisplay (display), (Window) window);
        XCloseDisplay (asDisplay (display));
    }
}

void HostWindow::resize (int width, int height)
{
    XResizeWindow (asDisplay (display), (Window) window, (unsigned int) width, (unsigned int) height);
    XSync (asDisplay (display), False);
}

void HostWindow::size (int& width, int& height) const
{
    // Starts zeroed, so a query that fails reports a size of 0 by 0.
    XWindowAttributes attributes{};
    XSync (asDisplay (display), False);
    XGetWindowAttributes (asDisplay (display), (Window) window, &attributes);
    width = attributes.width;
    height = attributes.height;
}

int HostWindow::childCount() const
{
    unsigned int count = 0;
    firstChild (asDisplay (display), (Window) window, count);
    return (int) count;
}

void HostWindow::firstChildSize (int& width, int& height) const
{
    unsigned int count = 0;
    width = height = 0;

    if (const auto child = firstChild (asDisplay (display), (Window) window, count))
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes (asDisplay (display), child, &attributes);
        width = attributes.width;
        height = attributes.height;
    }
}

bool HostWindow::firstChildHasNonBlackPixel() const
{
    unsigned int count = 0;
    const auto child = firstChild (asDisplay (display), (Window) window, count);

    if (child == 0)
        return false;

    XWindowAttributes attributes{};
    XGetWindowAttributes (asDisplay (display), child, &attributes);

    // XGetImage works only on a window that is mapped along with all its parents, which is what
    // IsViewable says.
    if (attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0)
        return false;

    auto* image = XGetImage (asDisplay (display), child, 0, 0, (unsigned int) attributes.width,
                             (unsigned int) attributes.height, AllPlanes, ZPixmap);

    // Null when the server refuses, for example because part of the window lies off the screen;
    // the ignored error then leads here.
    if (image == nullptr)
        return false;

    bool found = false;

    // Reads every third pixel in both directions and stops at the first hit, as each XGetPixel is
    // a call: a window of 300 by 200 needs at most 100 times 67, or 6700, reads. The mask drops
    // whatever lies above the 24 colour bits.
    for (int y = 0; y < attributes.height && ! found; y += 3)
        for (int x = 0; x < attributes.width && ! found; x += 3)
            found = (XGetPixel (image, x, y) & 0xffffff) != 0;

    XDestroyImage (image);
    return found;
}
} // namespace corvalin::host
