// Every convolution in the process shares one loader thread: the first bank starts it, later ones
// add none, and it ends with the last, prepared and used or not. A model built alone shares it too.

#include "dsp/TapeMachineBank.h"
#include "tests/support/SkipOnWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace
{
/** Threads of this process that carry no name of their own. The loader threads' name is too long
    for the system to keep, so they keep the process's name, as the main thread does; threads that
    the framework or the test runner starts name themselves and are not counted. */
int unnamedThreads()
{
    const auto nameOf = [] (const std::filesystem::path& task)
    {
        std::ifstream comm (task / "comm");
        std::string name;
        std::getline (comm, name);
        return name;
    };

    const auto processName = nameOf ("/proc/self");
    int count = 0;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        count += nameOf (task.path()) == processName ? 1 : 0;

    return count;
}

/** The thread count once the ended loader thread has left the process. The framework's threads
    are detached: a stopped thread has returned from its work when `stopThread` comes back, but the
    system may list it for a little longer (for a few ms under the sanitizers, or on a loaded
    machine). A thread that is still running after two seconds is counted. */
int unnamedThreadsOnceSettledAt (int expected)
{
    for (int waited = 0; waited < 2000 && unnamedThreads() != expected; waited += 5)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    return unnamedThreads();
}
} // namespace

constexpr auto countsThreadsInProc = "it counts the process's threads by name in /proc/self/task";

TEST (TapeMachineBankTeardown, TheFirstBankStartsTheLoaderThreadLaterOnesAddNoneAndTheLastEndsIt)
{
    CORVALIN_SKIP_ON_WINDOWS (countsThreadsInProc);
    const auto before = unnamedThreads();

    for (const bool used : { false, true })
    {
        SCOPED_TRACE (used ? "prepared and used" : "only built");

        {
            auto first = std::make_unique<TapeMachineBank>();
            EXPECT_EQ (unnamedThreads(), before + 1);

            TapeMachineBank second, third;
            EXPECT_EQ (unnamedThreads(), before + 1);

            if (used)
            {
                for (auto* bank : { first.get(), &second, &third })
                {
                    bank->prepare (48000.0, 64);
                    juce::AudioBuffer<float> buffer (2, 64);
                    buffer.clear();
                    bank->selectMachine (3, 1);
                    bank->process (buffer);
                }
            }

            // The first to come need not be the last to go.
            first.reset();
            EXPECT_EQ (unnamedThreads(), before + 1);
        }

        EXPECT_EQ (unnamedThreadsOnceSettledAt (before), before);
    }
}

TEST (TapeMachineBankTeardown, AModelBuiltAloneSharesTheLoaderThread)
{
    CORVALIN_SKIP_ON_WINDOWS (countsThreadsInProc);
    const auto before = unnamedThreads();

    {
        TapeMachineModel model (2, 1);
        EXPECT_EQ (unnamedThreads(), before + 1);

        TapeMachineBank bank;
        TapeMachineModel another (4, 0);
        EXPECT_EQ (unnamedThreads(), before + 1);
    }

    EXPECT_EQ (unnamedThreadsOnceSettledAt (before), before);
}
