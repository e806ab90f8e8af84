// Opens the editor of the built CorvalinPro.vst3 in a real X11 window, as a Linux host does:
// the view attached to the host's window, the host's run loop serving the plug-in's events.
// The tests start their own X server (Xvfb) so that they need no desktop and touch none. On
// Windows the view goes into a Win32 window, and the host's thread serves its messages.

#include "tests/support/SettingsFileGuard.h"
#include "host/Vst3Host.h"
#if ! defined(_WIN32)
 #include "host/VirtualDisplay.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using namespace corvalin::host;
using Size = EditorWindow::Size;

namespace
{
bool eventually (EditorWindow& window, const std::function<bool()>& condition)
{
    // A bound on the rounds, not a deadline: each round waits for the plug-in's next event.
    for (int round = 0; round < 1000; ++round)
    {
        if (condition())
            return true;

        window.pump (1, 10);
    }

    return condition();
}

std::string text (Size size) { return std::to_string (size.width) + " x " + std::to_string (size.height); }
} // namespace

class EditorWindowTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
#if ! defined(_WIN32)
        display = new VirtualDisplay();

        // The plug-in's framework connects to the display named by DISPLAY when its message
        // thread starts, so it is set before the bundle is loaded.
        if (display->error.empty())
            ::setenv ("DISPLAY", display->name.c_str(), 1);
#endif

        EditorWindow::prepareHostProcess();

        std::string error;
        module = Module::load (CORVALIN_VST3_BUNDLE, error).release();

        if (module == nullptr)
            setUpError = "cannot load the bundle: " + error;
    }

    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
#if ! defined(_WIN32)
        delete display;
        display = nullptr;
#endif
    }

    void SetUp() override
    {
#if ! defined(_WIN32)
        ASSERT_TRUE (display->error.empty()) << display->error;
#endif
        ASSERT_TRUE (setUpError.empty()) << setUpError;
    }

    // Closes the window and checks that the plug-in let go of everything the host gave it.
    static void expectCleanClose (EditorWindow& window)
    {
        EXPECT_EQ (window.close(), 0) << "the view outlived the host's last reference";
        // The framework's wrapper queries the frame for the run loop and never releases what it
        // gets, so only the frame's own count is checked.
        EXPECT_EQ (window.frameReferencesHeldByPlugin(), 0);
        EXPECT_EQ (window.registeredEventHandlers(), 0);
        EXPECT_EQ (window.registeredTimers(), 0);
        EXPECT_TRUE (eventually (window, [&] { return window.embeddedWindowCount() == 0; }))
            << "the plug-in's window is still inside the host's";
    }

    corvalin::test::SettingsFileGuard settingsFile;

#if ! defined(_WIN32)
    static inline VirtualDisplay* display = nullptr;
#endif
    static inline Module* module = nullptr;
    static inline std::string setUpError;
};

TEST_F (EditorWindowTest, OpensInTheHostWindowAtTheDefaultSize)
{
    Plugin plugin (*module);
    ASSERT_TRUE (plugin.isValid());

    std::string error;
    EditorWindow window (plugin, error);
    ASSERT_TRUE (window.isOpen()) << error;

    EXPECT_EQ (text (window.viewSize()), "725 x 330");
    EXPECT_TRUE (window.canResize());
#if ! defined(_WIN32)
    EXPECT_GT (window.registeredEventHandlers(), 0) << "the plug-in did not use the host's run loop";
#endif

    ASSERT_FALSE (window.resizeRequests().empty());
    EXPECT_EQ (text (window.resizeRequests().back()), "725 x 330");
    EXPECT_EQ (text (window.hostWindowSize()), "725 x 330");

    EXPECT_TRUE (eventually (window, [&] { return window.embeddedWindowCount() == 1; }));
    EXPECT_EQ (text (window.embeddedWindowSize()), "725 x 330");
    EXPECT_TRUE (eventually (window, [&] { return window.embeddedWindowShowsPicture(); }))
        << "the editor never painted its window";

    expectCleanClose (window);
}

// The host asks the view what it makes of a size before it resizes: 967 : 440 within
// 241 x 110 to 1450 x 660, each side rounded up to whole pixels.
TEST_F (EditorWindowTest, ConstrainsTheSizesTheHostOffers)
{
    Plugin plugin (*module);
    std::string error;
    EditorWindow window (plugin, error);
    ASSERT_TRUE (window.isOpen()) << error;

    const struct
    {
        Size requested;
        const char* constrained;
    } cases[] = {
        { { 2000, 2000 }, "1450 x 660" },
        { { 100, 100 }, "242 x 110" },
        { { 967, 440 }, "967 x 440" },
        { { 967, 1000 }, "967 x 440" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (text (window.constrain (c.requested)), c.constrained) << "asked for " << text (c.requested);

    expectCleanClose (window);
}

// Resize, close, reopen: the second window opens at the size the first one was left at, which
// the editor stored in its settings file.
TEST_F (EditorWindowTest, ReopensAtTheSizeItWasResizedTo)
{
    Plugin plugin (*module);

    {
        std::string error;
        EditorWindow first (plugin, error);
        ASSERT_TRUE (first.isOpen()) << error;
        ASSERT_EQ (text (first.viewSize()), "725 x 330");

        EXPECT_EQ (text (first.resize ({ 967, 440 })), "967 x 440");
        EXPECT_EQ (text (first.viewSize()), "967 x 440");
        EXPECT_TRUE (eventually (first, [&] { return first.embeddedWindowSize() == Size { 967, 440 }; }))
            << "the plug-in's window is " << text (first.embeddedWindowSize());

        expectCleanClose (first);
    }

    for (int opening = 2; opening <= 3; ++opening)
    {
        SCOPED_TRACE ("opening " + std::to_string (opening));
        std::string error;
        EditorWindow again (plugin, error);
        ASSERT_TRUE (again.isOpen()) << error;

        EXPECT_EQ (text (again.viewSize()), "967 x 440");
        EXPECT_TRUE (eventually (again, [&] { return again.embeddedWindowSize() == Size { 967, 440 }; }));
        expectCleanClose (again);
    }
}
