// The bank ends its twelve convolution loader threads together when it goes; none may outlive it,
// and a bank that was prepared and used goes the same way.

#include "dsp/TapeMachineBank.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
/** The threads of this process. (The loader threads' name is too long for the system to keep,
    so they cannot be told apart by name; nothing else in this test starts or ends a thread.) */
int threads()
{
    int count = 0;

    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        ++count;

    return count;
}
} // namespace

TEST (TapeMachineBankTeardown, DestroyingTheBankEndsAllTwelveLoaderThreads)
{
    const auto before = threads();

    for (const bool used : { false, true })
    {
        SCOPED_TRACE (used ? "prepared and used" : "only built");

        {
            TapeMachineBank bank;
            EXPECT_EQ (threads(), before + TapeMachineBank::numMachines);

            if (used)
            {
                bank.prepare (48000.0, 64);
                juce::AudioBuffer<float> buffer (2, 64);
                buffer.clear();
                bank.selectMachine (3, 1);
                bank.process (buffer);
            }
        }

        EXPECT_EQ (threads(), before);
    }
}
