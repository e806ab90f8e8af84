#pragma once

// A small VST3 host: loads a bundle the way a host does and drives its classes through the
// VST3 interfaces alone. It links nothing of the plug-in's own code.

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/gui/iplugview.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvalin::host
{
using ClassId = std::array<std::uint8_t, 16>;

struct FactoryInfo
{
    std::string vendor, url, email;
    std::int32_t flags = 0;
};

struct ClassInfo
{
    ClassId cid {};
    std::int32_t cardinality = 0;
    std::string category, name;
    std::uint32_t classFlags = 0;
    std::string subCategories, vendor, version, sdkVersion;
};

struct ParameterInfo
{
    std::uint32_t id = 0;
    std::string title, shortTitle, units;
    std::int32_t stepCount = 0;
    double defaultNormalised = 0.0;
    std::int32_t flags = 0;
};

/** Serves the plug-in's message thread until done() holds. On Windows that thread is the host's
    own (the one that loaded the module), and this dispatches its messages; on Linux the plug-in
    runs a message thread of its own, and this only waits. */
void serveMessagesUntil (const std::function<bool()>& done);

std::string toUtf8 (const Steinberg::Vst::TChar* text);
std::string hexOf (const ClassId& cid);

/** A loaded bundle: the shared library, its module entry and its factory. */
class Module
{
public:
    /** Loads Contents/x86_64-linux/<name>.so of the bundle (Contents/x86_64-win/<name>.vst3 on
        Windows); returns null and sets error on failure. */
    static std::unique_ptr<Module> load (const std::string& bundlePath, std::string& error);
    ~Module();

    Steinberg::IPluginFactory* factory() const { return pluginFactory; }
    FactoryInfo factoryInfo() const;
    std::vector<ClassInfo> classes() const;
    const ClassInfo* findClass (const std::string& category) const;

    /** The JSON document of the plug-in compatibility class, or an empty string. */
    std::string compatibilityJson() const;

private:
    Module() = default;

    void* handle = nullptr;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
    std::vector<ClassInfo> knownClasses;
};

/** One plug-in instance: component, processor and controller, connected as hosts connect them. */
class Plugin
{
public:
    explicit Plugin (const Module& module);
    ~Plugin();

    bool isValid() const { return component != nullptr && processor != nullptr && controller != nullptr; }

    /** True when the plug-in accepts one main input and one main output bus of these channel counts. */
    bool setBusArrangement (int inputChannels, int outputChannels);
    bool setupProcessing (double sampleRate, int maximumBlockSize);
    bool setActive (bool shouldBeActive);
    bool setProcessing (bool shouldProcess);

    int latencySamples() const;
    std::vector<ParameterInfo> parameters() const;
    std::uint32_t parameterId (const std::string& title) const;
    /** The id of the parameter flagged kIsBypass, or 0xffffffff when there is none. */
    std::uint32_t bypassParameterId() const;

    /** Sets a normalised value: on the controller at once, and for the processor with the next block.
        Several calls for one id before a block give that block one queue with several points. */
    void setParameter (std::uint32_t id, double normalised, int sampleOffset = 0);
    double getParameter (std::uint32_t id) const;
    double normalisedToPlain (std::uint32_t id, double normalised) const;
    double plainToNormalised (std::uint32_t id, double plain) const;
    /** The normalised value the controller reads from a typed value, as a host's text entry asks it;
        a negative value when the controller cannot read it. */
    double normalisedFromText (std::uint32_t id, const std::string& text) const;

    /** Processes one block; input and output hold channelCount pointers each (they may be the same). */
    bool process (const float* const* input, float* const* output, int channelCount, int numSamples);

    std::vector<std::uint8_t> getState() const;
    bool setState (const std::vector<std::uint8_t>& state);

    /** Flags the plug-in passed to IComponentHandler::restartComponent, or-ed together since the last reset. */
    std::int32_t restartFlags() const;
    void resetRestartFlags();

    Steinberg::Vst::IComponent* getComponent() const { return component; }
    Steinberg::Vst::IEditController* getController() const { return controller; }

private:
    struct HostObjects;
    std::unique_ptr<HostObjects> host;

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;
    bool separateController = false;

    std::vector<std::pair<std::uint32_t, std::pair<int, double>>> pendingChanges;
    int currentInputChannels = 2, currentOutputChannels = 2;
    int maxBlock = 0;
};
/** The plug-in's editor view embedded in a top-level X11 window, the way a Linux host embeds it:
    the view is attached with the platform type "X11EmbedWindowID", and the plug frame answers
    resizeView and offers the host's run loop (Steinberg::Linux::IRunLoop). The plug-in registers
    its file descriptors and timers with that run loop; pump() serves them on the calling thread,
    which thereby becomes the plug-in's message thread. Needs the X display named by DISPLAY.
    On Windows the view is attached to a Win32 window ("HWND"), and pump() serves the calling
    thread's messages: the thread that loaded the module is the plug-in's message thread there. */
class EditorWindow
{
public:
    struct Size
    {
        int width = 0, height = 0;
        bool operator== (const Size& other) const { return width == other.width && height == other.height; }
    };

    /** What a Linux host does once at start, before any plug-in exists: readies Xlib for the
        several threads that use it, and installs an X error handler that does not end the
        process (plug-ins leave that to their host). Safe to call more than once. */
    static void prepareHostProcess();

    /** Creates the controller's "editor" view, a host window of the view's size, and attaches the
        view to it. On failure isOpen() is false and error says why. */
    EditorWindow (const Plugin& plugin, std::string& error);

    /** Closes the view if it is still open. */
    ~EditorWindow();

    bool isOpen() const { return view != nullptr; }

    /** The size the view reports (IPlugView::getSize). */
    Size viewSize() const;
    /** The size of the host's window, as the X server has it. */
    Size hostWindowSize() const;
    /** The windows the plug-in created inside the host's window, and the size of the first one. */
    int embeddedWindowCount() const;
    Size embeddedWindowSize() const;
    /** True when some pixel of the plug-in's window is not black. */
    bool embeddedWindowShowsPicture() const;

    bool canResize() const;
    /** What the view makes of a requested size (IPlugView::checkSizeConstraint). */
    Size constrain (Size requested) const;
    /** Resizes as a host does when the user drags its window: constrain, resize the host window,
        then onSize. Returns the size applied. */
    Size resize (Size requested);
    /** The sizes the plug-in asked for through IPlugFrame::resizeView, oldest first. */
    const std::vector<Size>& resizeRequests() const;

    /** Serves the plug-in's ready file descriptors and due timers, waiting at most waitMs for each
        of the given number of rounds. */
    void pump (int rounds, int waitMs = 10);

    int registeredEventHandlers() const;
    int registeredTimers() const;

    /** Detaches the view (removed), takes the frame away and drops the host's reference. Returns
        the view's reference count after that release: 0 when the plug-in freed the view. */
    int close();

    /** References the plug-in still holds on the plug frame (0 after a clean close), and on the
        run loop, which it reaches by querying the frame. */
    int frameReferencesHeldByPlugin() const;
    int runLoopReferencesHeldByPlugin() const;

private:
    struct Host;
    std::unique_ptr<Host> host;
    Steinberg::IPlugView* view = nullptr;
    int closedViewReferences = -1;

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;
};
} // namespace corvalin::host
