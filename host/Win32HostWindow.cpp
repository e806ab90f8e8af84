/*
 * Gives the host a bare black Win32 window for a plug-in's editor and answers questions about the
 * child window the editor creates in it. The window handle is stored as an integer and turned back
 * for each call. Windows delivers messages to the thread that created a window, so opening,
 * pumping and destroying belong on the same thread, and pumpMessages has to run for the editor to
 * react and paint.
 */
#include "host/HostWindow.h"

#include <windows.h>

#include <vector>

namespace corvalin::host
{
namespace
{
HWND asWindow (std::uintptr_t window) { return reinterpret_cast<HWND> (window); }

// Registers the window class on the first call only, since a second registration under the same
// name would fail. Later calls just return the name.
const wchar_t* windowClass()
{
    static const auto* name = []
    {
        WNDCLASSW windowClassInfo {};
        windowClassInfo.lpfnWndProc = DefWindowProcW;
        windowClassInfo.hInstance = GetModuleHandleW (nullptr);
        windowClassInfo.hbrBackground = static_cast<HBRUSH> (GetStockObject (BLACK_BRUSH));
        windowClassInfo.lpszClassName = L"CorvalinHostWindow";
        RegisterClassW (&windowClassInfo);
        return windowClassInfo.lpszClassName;
    }();

    return name;
}

HWND firstChild (HWND window) { return GetWindow (window, GW_CHILD); }

void clientSize (HWND window, int& width, int& height)
{
    RECT rect {};
    GetClientRect (window, &rect);
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
}
} // namespace

// Win32 needs no preparation for the whole process; the X11 side does.
void HostWindow::prepareProcess() {}

std::unique_ptr<HostWindow> HostWindow::open (int width, int height, std::string& error)
{
    // A pop-up window has no frame: its client area is the whole window.
    auto* created = CreateWindowExW (0, windowClass(), L"CorvalinPro host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                     0, 0, width, height, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);

    if (created == nullptr)
    {
        error = "CreateWindowEx failed with error " + std::to_string (GetLastError());
        return nullptr;
    }

    std::unique_ptr<HostWindow> result (new HostWindow());
    result->window = reinterpret_cast<std::uintptr_t> (created);
    // Handles the messages that creating the window has left in the queue before the caller gets
    // it.
    pumpMessages (0);
    return result;
}

HostWindow::~HostWindow()
{
    // Also destroys the child windows still inside, and works only on the thread that created the
    // window.
    DestroyWindow (asWindow (window));
    pumpMessages (0);
}

void HostWindow::resize (int width, int height)
{
    // Changes the size alone: SWP_NOMOVE makes the two zeros for the position count for nothing.
    SetWindowPos (asWindow (window), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void HostWindow::size (int& width, int& height) const { clientSize (asWindow (window), width, height); }

int HostWindow::childCount() const
{
    int count = 0;

    // Walks the direct children only; windows nested inside them aren't counted.
    for (auto* child = firstChild (asWindow (window)); child != nullptr; child = GetWindow (child, GW_HWNDNEXT))
        ++count;

    return count;
}

void HostWindow::firstChildSize (int& width, int& height) const
{
    // Set first, so that a window without a child reports 0 by 0.
    width = height = 0;

    if (auto* child = firstChild (asWindow (window)))
        clientSize (child, width, height);
}

bool HostWindow::firstChildHasNonBlackPixel() const
{
    auto* child = firstChild (asWindow (window));
    int width = 0, height = 0;

    if (child == nullptr || ! IsWindowVisible (child))
        return false;

    clientSize (child, width, height);

    if (width <= 0 || height <= 0)
        return false;

    // The window's pixels as the screen shows them, copied into 32-bit top-down rows.
    auto* screen = GetDC (child);
    auto* memory = CreateCompatibleDC (screen);
    auto* bitmap = CreateCompatibleBitmap (screen, width, height);
    auto* previous = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    // The bitmap has to be out of the device context before GetDIBits may read it.
    SelectObject (memory, previous);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so width times height elements hold the whole
    // picture: 400 by 300 takes 120000.
    std::vector<std::uint32_t> pixels ((size_t) width * (size_t) height);
    GetDIBits (memory, bitmap, 0, (UINT) height, pixels.data(), &info, DIB_RGB_COLORS);

    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (child, screen);

    // The top byte of a pixel carries no colour and may hold anything, so only the lower 24 bits
    // are compared with black.
    for (const auto pixel : pixels)
        if ((pixel & 0xffffff) != 0)
            return true;

    return false;
}

void HostWindow::pumpMessages (int waitMs)
{
    // Returns early as soon as a message arrives; with waitMs 0 only what is already queued gets
    // handled.
    if (waitMs > 0)
        MsgWaitForMultipleObjects (0, nullptr, FALSE, (DWORD) waitMs, QS_ALLINPUT);

    MSG message;

    // The null window handle takes the messages of all windows of this thread, the plug-in's own
    // among them.
    while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage (&message);
        DispatchMessageW (&message);
    }
}
} // namespace corvalin::host
