// Every convolution in the process shares one loader thread: the first bank starts it, later ones
// add none, and it ends with the last, prepared and used or not. A model built alone shares it too.

#include "dsp/TapeMachineBank.h"
#include "tests/support/SkipOnWindows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

        EXPECT_EQ (unnamedThreads(), before);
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

    EXPECT_EQ (unnamedThreads(), before);
}
