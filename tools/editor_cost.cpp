// corvalin-editor-cost [--seconds N] [--rounds N] LABEL=BUNDLE...: what an open editor costs. For
// each state (audio running, audio stopped) and size (725 x 330, 1450 x 660) and each bundle in turn, a
// child process starts its own Xvfb, loads the bundle, opens its editor in an X11 window as a
// Linux host does and serves the plug-in's run loop on its main thread, the message thread.
// While running, an audio thread processes stereo noise at 48 kHz in blocks of 512, paced in real
// time; while stopped, nothing is processed and the meters rest. Over the measured seconds it
// takes the CPU time of the message thread, of the framework's timer thread and of the X server,
// and counts the rectangles the server reports damaged on its root window (XDamage), and the
// passes they came in (a pass ends with an event that has no more following). Prints a Markdown
// table per measurement, and with several rounds one more of each case's median and range. Not
// run by the tests: the figures depend on the machine and its load.

#include "tests/support/SettingsFileGuard.h"
#include "tests/support/TestEnvironment.h"
#include "host/VirtualDisplay.h"
#include "host/Vst3Host.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvalin::host;
using Clock = std::chrono::steady_clock;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The kernel's CPU clock of one thread (or, with perThread false, of a whole process), to the
// nanosecond: /proc's tick counts are too coarse for a thread that should be nearly idle.
double cpuSeconds (pid_t id, bool perThread)
{
    const clockid_t clock = (clockid_t) ((~(unsigned) id) << 3) | (perThread ? 6 : 2);
    timespec t{};

    if (::clock_gettime (clock, &t) != 0)
        return 0.0;

    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

std::string threadName (const std::string& tid)
{
    std::ifstream in ("/proc/self/task/" + tid + "/comm");
    std::string name;
    std::getline (in, name);
    return name;
}

/** How often a thread of this process has gone to sleep and been woken again, from /proc: each
    wake of a thread that is idle otherwise costs its own CPU time, whatever it then does. */
long wakesOf (pid_t id)
{
    std::ifstream in ("/proc/self/task/" + std::to_string (id) + "/status");
    std::string line;

    while (std::getline (in, line))
        if (line.rfind ("voluntary_ctxt_switches:", 0) == 0)
            return std::stol (line.substr (line.find (':') + 1));

    return 0;
}

/** CPU seconds of the framework's timer thread ("JUCE Timer"), summed should there be several. */
double timerThreadSeconds()
{
    double total = 0.0;

    for (const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        const auto tid = entry.path().filename().string();

        if (threadName (tid) == "JUCE Timer")
            total += cpuSeconds ((pid_t) std::stol (tid), true);
    }

    return total;
}

/** Counts damage on the root window from a connection of its own. */
class DamageMonitor
{
public:
    explicit DamageMonitor (const std::string& displayName)
    {
        display = XOpenDisplay (displayName.c_str());
        int errorBase = 0;

        if (display == nullptr || ! XDamageQueryExtension (display, &eventBase, &errorBase))
            return;

        damage = XDamageCreate (display, DefaultRootWindow (display), XDamageReportRawRectangles);
        XFlush (display);
        thread = std::thread ([this] { run(); });
    }

    ~DamageMonitor()
    {
        running = false;

        if (thread.joinable())
            thread.join();

        if (display != nullptr)
        {
            if (damage != 0)
                XDamageDestroy (display, damage);

            XCloseDisplay (display);
        }
    }

    bool isValid() const { return damage != 0; }

    void reset()
    {
        rectangles = 0;
        passes = 0;
    }

    std::atomic<long> rectangles { 0 }, passes { 0 };

private:
    void run()
    {
        pollfd fd { ConnectionNumber (display), POLLIN, 0 };

        while (running)
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                if (event.type == eventBase + XDamageNotify)
                {
                    ++rectangles;

                    if (! reinterpret_cast<XDamageNotifyEvent&> (event).more)
                        ++passes;
                }
            }

            ::poll (&fd, 1, 20);
        }
    }

    Display* display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
    std::atomic<bool> running { true };
    std::thread thread;
};

struct Figures
{
    double messageMs = 0, timerMs = 0, serverMs = 0, rectangles = 0, passes = 0, wakes = 0;
};

/** One measurement in this process; prints the figures per second on one line. */
int measure (const std::string& bundle, int width, int height, bool playing, double seconds)
{
    corvalin::test::isolateUserFolders();
    corvalin::test::SettingsFileGuard settingsFile;

    VirtualDisplay server;

    if (server.name.empty())
    {
        std::fprintf (stderr, "%s\n", server.error.c_str());
        return 1;
    }

    // The plug-in connects to DISPLAY when its message thread starts: set before the bundle loads.
    ::setenv ("DISPLAY", server.name.c_str(), 1);
    EditorWindow::prepareHostProcess();

    std::string error;
    auto module = Module::load (bundle, error);

    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", bundle.c_str(), error.c_str());
        return 1;
    }

    {
        Plugin plugin (*module);

        if (! plugin.isValid() || ! plugin.setBusArrangement (2, 2) ||
            ! plugin.setupProcessing (sampleRate, blockSize) || ! plugin.setActive (true) ||
            ! plugin.setProcessing (true))
        {
            std::fprintf (stderr, "cannot start the plug-in\n");
            return 1;
        }

        std::atomic<bool> audioRunning { playing };
        std::thread audio;

        if (playing)
            audio = std::thread (
                [&]
                {
                    std::mt19937 random (1);
                    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
                    std::vector<float> left (blockSize), right (blockSize);
                    float* channels[] = { left.data(), right.data() };
                    const auto period = std::chrono::duration<double> (blockSize / sampleRate);
                    auto next = Clock::now();

                    while (audioRunning)
                    {
                        for (int i = 0; i < blockSize; ++i)
                        {
                            left[(size_t) i] = noise (random);
                            right[(size_t) i] = noise (random);
                        }

                        plugin.process (channels, channels, 2, blockSize);
                        next += std::chrono::duration_cast<Clock::duration> (period);
                        std::this_thread::sleep_until (next);
                    }
                });

        const auto stopAudio = [&]
        {
            audioRunning = false;

            if (audio.joinable())
                audio.join();
        };

        {
            EditorWindow window (plugin, error);

            if (! window.isOpen())
            {
                std::fprintf (stderr, "cannot open the editor: %s\n", error.c_str());
                stopAudio();
                return 1;
            }

            DamageMonitor damage (server.name);

            if (! damage.isValid())
            {
                std::fprintf (stderr, "the X server offers no DAMAGE extension\n");
                stopAudio();
                return 1;
            }

            window.resize ({ width, height });

            const auto serveFor = [&window] (double s)
            {
                const auto end =
                    Clock::now() + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (s));

                while (Clock::now() < end)
                    window.pump (1, 100);
            };

            // Settle: the first paints of the whole window, the image cache, the meters' first swing.
            serveFor (2.0);

            damage.reset();
            const auto start = Clock::now();
            const auto message0 = cpuSeconds (::getpid(), true);
            const auto wakes0 = wakesOf (::getpid());
            const auto timer0 = timerThreadSeconds();
            const auto server0 = cpuSeconds (server.processId(), false);

            serveFor (seconds);

            const auto elapsed = std::chrono::duration<double> (Clock::now() - start).count();
            Figures f;
            f.messageMs = (cpuSeconds (::getpid(), true) - message0) * 1000.0 / elapsed;
            f.timerMs = (timerThreadSeconds() - timer0) * 1000.0 / elapsed;
            f.serverMs = (cpuSeconds (server.processId(), false) - server0) * 1000.0 / elapsed;
            f.rectangles = (double) damage.rectangles / elapsed;
            f.passes = (double) damage.passes / elapsed;
            f.wakes = (double) (wakesOf (::getpid()) - wakes0) / elapsed;

            const auto size = window.viewSize();
            std::printf ("%d %d %.2f %.2f %.2f %.1f %.1f %.1f\n", size.width, size.height, f.messageMs, f.timerMs,
                         f.serverMs, f.rectangles, f.passes, f.wakes);
            window.close();
        }

        stopAudio();
        plugin.setProcessing (false);
        plugin.setActive (false);
    }

    return 0;
}

/** Runs one measurement in a child process of its own, so that each has a fresh module and server. */
bool measureInChild (const std::string& self, const std::string& bundle, int width, int height, bool playing,
                     double seconds, std::string& line)
{
    int output[2];

    if (::pipe (output) != 0)
        return false;

    const auto pid = ::fork();

    if (pid == 0)
    {
        ::dup2 (output[1], STDOUT_FILENO);
        ::close (output[0]);
        ::close (output[1]);
        const auto w = std::to_string (width), h = std::to_string (height), s = std::to_string (seconds);
        ::execl (self.c_str(), self.c_str(), "--measure", bundle.c_str(), w.c_str(), h.c_str(),
                 playing ? "1" : "0", s.c_str(), nullptr);
        ::_exit (127);
    }

    ::close (output[1]);
    char buffer[256];
    ssize_t n = 0;
    line.clear();

    while ((n = ::read (output[0], buffer, sizeof (buffer))) > 0)
        line.append (buffer, (size_t) n);

    ::close (output[0]);
    int status = 0;
    ::waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0 && ! line.empty();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 7 && std::strcmp (argv[1], "--measure") == 0)
        return measure (argv[2], std::atoi (argv[3]), std::atoi (argv[4]), std::strcmp (argv[5], "1") == 0,
                        std::atof (argv[6]));

    double seconds = 10.0;
    int rounds = 1;
    std::vector<std::pair<std::string, std::string>> bundles;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--seconds" && i + 1 < argc)
        {
            seconds = std::atof (argv[++i]);
            continue;
        }

        if (argument == "--rounds" && i + 1 < argc)
        {
            rounds = std::max (1, std::atoi (argv[++i]));
            continue;
        }

        const auto equals = argument.find ('=');

        if (equals == std::string::npos)
            bundles.emplace_back (argument, argument);
        else
            bundles.emplace_back (argument.substr (0, equals), argument.substr (equals + 1));
    }

    if (bundles.empty())
    {
        std::fprintf (stderr, "usage: %s [--seconds N] [--rounds N] [LABEL=]path/to/CorvalinPro.vst3...\n", argv[0]);
        return 2;
    }

    const std::string self = std::filesystem::read_symlink ("/proc/self/exe").string();

    struct State
    {
        const char* name;
        bool playing;
    };

    const State states[] = { { "audio running", true }, { "audio stopped, meters still", false } };
    const int sizes[][2] = { { 725, 330 }, { 1450, 660 } };

    struct Result
    {
        std::string state, label, bundle;
        bool playing = false;
        int width = 0, height = 0;
        std::vector<Figures> runs;
    };

    std::vector<Result> results;

    for (const auto& state : states)
        for (const auto& size : sizes)
            for (const auto& [label, bundle] : bundles)
                results.push_back ({ state.name, label, bundle, state.playing, size[0], size[1], {} });

    // Each round measures every case once, so that a change in the machine's load between rounds
    // shows as spread in every case alike rather than as a difference between builds.
    std::printf ("| round | state | size | build | message thread, ms/s | framework timer thread, ms/s | "
                 "X server, ms/s | repaints/s (rectangles in passes) | message thread wakes/s |\n"
                 "|---|---|---|---|---|---|---|---|---|\n");
    std::fflush (stdout);

    for (int round = 1; round <= rounds; ++round)
        for (auto& result : results)
        {
            std::string line;

            if (! measureInChild (self, result.bundle, result.width, result.height, result.playing, seconds, line))
            {
                std::printf ("| %d | %s | %d x %d | %s | failed | | | | |\n", round, result.state.c_str(),
                             result.width, result.height, result.label.c_str());
                continue;
            }

            Figures f;
            std::sscanf (line.c_str(), "%d %d %lf %lf %lf %lf %lf %lf", &result.width, &result.height, &f.messageMs,
                         &f.timerMs, &f.serverMs, &f.rectangles, &f.passes, &f.wakes);
            result.runs.push_back (f);
            std::printf ("| %d | %s | %d x %d | %s | %.1f | %.1f | %.1f | %.1f in %.1f | %.0f |\n", round,
                         result.state.c_str(), result.width, result.height, result.label.c_str(), f.messageMs,
                         f.timerMs, f.serverMs, f.rectangles, f.passes, f.wakes);
            std::fflush (stdout);
        }

    if (rounds < 2)
        return 0;

    // The median of the rounds, and their lowest and highest, per case.
    const auto spread = [] (std::vector<Figures> runs, double Figures::*field)
    {
        std::sort (runs.begin(), runs.end(),
                   [field] (const Figures& a, const Figures& b) { return a.*field < b.*field; });
        const auto n = runs.size();
        const auto median = n % 2 == 1 ? runs[n / 2].*field : 0.5 * (runs[n / 2 - 1].*field + runs[n / 2].*field);
        char text[64];
        std::snprintf (text, sizeof (text), "%.1f (%.1f-%.1f)", median, runs.front().*field, runs.back().*field);
        return std::string (text);
    };

    std::printf ("\n| state | size | build | message thread, ms/s | framework timer thread, ms/s | X server, ms/s | "
                 "repaints/s (rectangles in passes) | message thread wakes/s |\n|---|---|---|---|---|---|---|---|\n");

    for (const auto& result : results)
    {
        if (result.runs.empty())
            continue;

        std::printf ("| %s | %d x %d | %s | %s | %s | %s | %s in %s | %s |\n", result.state.c_str(), result.width,
                     result.height, result.label.c_str(), spread (result.runs, &Figures::messageMs).c_str(),
                     spread (result.runs, &Figures::timerMs).c_str(), spread (result.runs, &Figures::serverMs).c_str(),
                     spread (result.runs, &Figures::rectangles).c_str(), spread (result.runs, &Figures::passes).c_str(),
                     spread (result.runs, &Figures::wakes).c_str());
    }

    return 0;
}
