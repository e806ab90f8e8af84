// The plug-in's editor view embedded in a window of the host's (X11 on Linux, Win32 on Windows),
// with the plug frame that answers the view's resize requests.

#include "host/HostWindow.h"
#include "host/Vst3Host.h"
#include "host/Vst3HostObjects.h"
#if ! defined(_WIN32)
 #include "host/Vst3RunLoop.h"
#endif

#include <algorithm>
#include <memory>

namespace corvalin::host
{
using namespace Steinberg;

#if defined(_WIN32)
const auto hostWindowType = kPlatformTypeHWND;
#else
// Used both to ask the view for support and to attach it, so the two cannot disagree.
const auto hostWindowType = kPlatformTypeX11EmbedWindowID;
#endif

// The host's plug frame: it resizes the host window when the plug-in asks, and hands out the
// run loop to plug-ins that query it for one.
class PlugFrame final : public IPlugFrame
{
public:
    // Runs inside the plug-in's own call: the host window is resized and the view gets onSize
    // before this returns. A rectangle from (10, 10) to (410, 310) is recorded as 400 x 300.
    tresult PLUGIN_API resizeView (IPlugView* resizedView, ViewRect* newSize) override
    {
        if (resizedView == nullptr || newSize == nullptr)
            return kInvalidArgument;

        // Recorded before it is applied, so the list holds sizes as requested, even while there is
        // no host window.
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
        // The run loop answers for itself and keeps its own reference count, so references to it
        // do not show up in the frame's.
        if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
            return runLoop.queryInterface (iid, obj);
#endif

        return answerQuery<PlugFrame, IPlugFrame> (this, iid, obj);
    }

    CORVALIN_HOST_REFCOUNT

#if ! defined(_WIN32)
    HostRunLoop runLoop;
#endif
    // Not owned; null until the constructor has opened the host window.
    HostWindow* window = nullptr;
    std::vector<EditorWindow::Size> requests;
};

struct EditorWindow::Host
{
    // Declared before the window and so destroyed after it.
    PlugFrame frame;
    std::unique_ptr<HostWindow> window;
};

void EditorWindow::prepareHostProcess() { HostWindow::prepareProcess(); }

// The member view is set only once attaching has succeeded, so every early return leaves isOpen()
// false. From createView on, each failing path must release the view it was given.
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
    // X11 refuses windows without width or height, so a view that reports 0 x 0 still gets a 1 x 1
    // window. On failure open() itself fills in error.
    host->window = HostWindow::open (std::max (1, rect.getWidth()), std::max (1, rect.getHeight()), error);

    if (host->window == nullptr)
    {
        created->release();
        return;
    }

    // The frame is complete before the view sees it, and the view has it before attached(),
    // because a plug-in may ask for the run loop or a new size while it attaches.
    host->frame.window = host->window.get();
    created->setFrame (&host->frame);

    // The window id itself travels as the pointer value; it is not the address of an id.
    if (created->attached ((void*) host->window->windowId(), hostWindowType) != kResultTrue)
    {
        error = "the view refused to attach to the host's window";
        created->setFrame (nullptr);
        created->release();
        return;
    }

    view = created;
}

EditorWindow::~EditorWindow()
{
    // Detaches the view while the frame and the host window still exist; both go afterwards, with
    // host.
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

// close() leaves the host window open, so this still works afterwards and shows whether the
// plug-in left windows behind.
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

// kResultTrue is zero, so results have to be compared with it and never used as a bool.
bool EditorWindow::canResize() const { return view != nullptr && view->canResize() == kResultTrue; }

EditorWindow::Size EditorWindow::constrain (Size requested) const
{
    // The view adjusts the rectangle in place; a request it rejects comes back as 0 x 0.
    ViewRect rect (0, 0, requested.width, requested.height);

    if (view == nullptr || view->checkSizeConstraint (&rect) != kResultTrue)
        return {};

    return { rect.getWidth(), rect.getHeight() };
}

EditorWindow::Size EditorWindow::resize (Size requested)
{
    const auto applied = constrain (requested);

    // A rejected request arrives here as 0 x 0 and stops before either the window or the view is
    // touched.
    if (view == nullptr || applied.width <= 0 || applied.height <= 0)
        return {};

    host->window->resize (applied.width, applied.height);
    ViewRect rect (0, 0, applied.width, applied.height);
    view->onSize (&rect);
    return applied;
}

const std::vector<EditorWindow::Size>& EditorWindow::resizeRequests() const { return host->frame.requests; }

#if defined(_WIN32)
// On Windows the plug-in's timers and events are this thread's messages; it registers nothing
// with the host.
void EditorWindow::pump (int rounds, int waitMs)
{
    for (int i = 0; i < rounds; ++i)
        HostWindow::pumpMessages (waitMs);
}

int EditorWindow::registeredEventHandlers() const { return 0; }
int EditorWindow::registeredTimers() const { return 0; }
#else
void EditorWindow::pump (int rounds, int waitMs)
{
    for (int i = 0; i < rounds; ++i)
        host->frame.runLoop.pump (waitMs);
}

int EditorWindow::registeredEventHandlers() const { return (int) host->frame.runLoop.handlers.size(); }
int EditorWindow::registeredTimers() const { return (int) host->frame.runLoop.timers.size(); }
#endif

// Only the first call on an open view does the work; later calls return the stored count. If no
// view was ever attached, that is the initial -1.
int EditorWindow::close()
{
    if (view == nullptr)
        return closedViewReferences;

    // The view leaves the window before it loses the frame, so it can still reach the run loop
    // through the frame to unregister its timers and handlers in removed().
    view->removed();
    view->setFrame (nullptr);
    closedViewReferences = (int) view->release();
    view = nullptr;
    return closedViewReferences;
}

// The count starts at 1 for the host itself, so refs of 3 means that the plug-in holds 2.
int EditorWindow::frameReferencesHeldByPlugin() const { return host->frame.refs - 1; }
#if defined(_WIN32)
int EditorWindow::runLoopReferencesHeldByPlugin() const { return 0; }
#else
int EditorWindow::runLoopReferencesHeldByPlugin() const { return host->frame.runLoop.refs - 1; }
#endif
} // namespace corvalin::host
