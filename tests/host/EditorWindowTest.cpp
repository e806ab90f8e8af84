// Opens the editor of the built CorvalinPro.vst3 in a real X11 window, as a Linux host does:
// the view attached to the host's window, the host's run loop serving the plug-in's events.
// The tests start their own X server (Xvfb) so that they need no desktop and touch none.

#include "tests/support/SettingsFileGuard.h"
#include "tools/host/Vst3Host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvalin::host;
using Size = EditorWindow::Size;

namespace
{
/** An Xvfb server on a display number that it picks itself (-displayfd), stopped at the end and
    also if this process dies first. */
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        int channel[2];

        if (::pipe2 (channel, O_CLOEXEC) != 0)
        {
            error = "cannot make a pipe for Xvfb";
            return;
        }

        int launch[2]; // tells the parent whether exec failed: it closes on success

        if (::pipe2 (launch, O_CLOEXEC) != 0)
        {
            error = "cannot make a pipe for Xvfb";
            return;
        }

        pid = ::fork();

        if (pid == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            const auto quiet = ::open ("/dev/null", O_RDWR);
            ::dup2 (quiet, STDIN_FILENO);
            ::dup2 (quiet, STDOUT_FILENO);
            ::dup2 (quiet, STDERR_FILENO);
            ::dup2 (channel[1], 3); // dup2 clears close-on-exec on the copy

            const char* const args[] = { "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                                         nullptr };
            ::execvp ("Xvfb", const_cast<char* const*> (args));

            const int failure = errno;
            [[maybe_unused]] const auto written = ::write (launch[1], &failure, sizeof (failure));
            ::_exit (127);
        }

        ::close (channel[1]);
        ::close (launch[1]);

        int failure = 0;
        const auto launchFailed = pid < 0 || ::read (launch[0], &failure, sizeof (failure)) == sizeof (failure);
        ::close (launch[0]);

        if (launchFailed)
        {
            ::close (channel[0]);
            reap();
            error = "cannot start Xvfb (" + std::string (std::strerror (failure)) + "): the editor window tests need "
                  + "an X server; install Debian's xvfb package";
            return;
        }

        // Xvfb writes its display number once it accepts connections; end of file means it gave up.
        std::string number;
        char c = 0;

        while (::read (channel[0], &c, 1) == 1 && c != '\n')
            number += c;

        ::close (channel[0]);

        if (number.empty())
        {
            reap();
            error = "Xvfb exited without opening a display";
            return;
        }

        name = ":" + number;
    }

    ~VirtualDisplay()
    {
        if (pid > 0)
            ::kill (pid, SIGTERM);

        reap();
    }

    std::string name, error;

private:
    void reap()
    {
        if (pid > 0)
        {
            int status = 0;
            ::waitpid (pid, &status, 0);
        }

        pid = -1;
    }

    pid_t pid = -1;
};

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
        display = new VirtualDisplay();

        // The plug-in's framework connects to the display named by DISPLAY when its message
        // thread starts, so it is set before the bundle is loaded.
        if (display->error.empty())
            ::setenv ("DISPLAY", display->name.c_str(), 1);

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
        delete display;
        display = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE (display->error.empty()) << display->error;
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

    static inline VirtualDisplay* display = nullptr;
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
    EXPECT_GT (window.registeredEventHandlers(), 0) << "the plug-in did not use the host's run loop";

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
