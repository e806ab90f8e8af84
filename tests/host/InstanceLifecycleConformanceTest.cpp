// Hosts create and destroy instances in a row while scanning and loading projects, and some do it
// on several threads at once, while other instances play. All of them share one loader thread.

#include "tests/host/HostConformance.h"
#include "tests/support/SkipOnWindows.h"

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace corvalin::conformance;

namespace
{
/** Plays blocks of noise through a started instance, moving "os" every `blocksPerFactor` blocks
    when that is not 0; false at the first block that fails or comes out abnormal. */
bool play (Plugin& plugin, unsigned seed, int blocks, int blocksPerFactor = 0)
{
    std::mt19937 random (seed);
    Block block (2, 256);
    const auto os = plugin.parameterId ("OverSampling");

    for (int i = 0; i < blocks; ++i)
    {
        if (blocksPerFactor > 0 && i % blocksPerFactor == 0)
            plugin.setParameter (os, oversamplingNormalised ((i / blocksPerFactor) % 4));

        fill (block, Signal::noise, (long) i * 256, 48000.0, random);

        if (! block.process (plugin) || firstAbnormalSample (block) >= 0)
            return false;
    }

    return true;
}

/** Creates an instance, plays a few blocks of noise through it and destroys it. */
bool createPlayAndDestroy (unsigned seed)
{
    Plugin plugin (bundle());

    if (! plugin.isValid() || ! start (plugin, 2, 48000.0, 256))
        return false;

    const bool ok = play (plugin, seed, 8);
    stop (plugin);
    return ok;
}

int threadsOfThisProcess()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        ++count;
    return count;
}
} // namespace

TEST (InstanceLifecycle, TwentyInstancesCreatedAndDestroyedInARow)
{
    for (unsigned i = 0; i < 20; ++i)
        ASSERT_TRUE (createPlayAndDestroy (i)) << "instance " << i;
}

TEST (InstanceLifecycle, EightInstancesCreatedAtOnceOnSeparateThreads)
{
    bundle();
    constexpr int count = 8;
    std::atomic<int> succeeded { 0 }, finished { 0 };
    std::mutex mutex;
    std::condition_variable go;
    bool released = false;
    std::vector<std::thread> threads;

    for (int i = 0; i < count; ++i)
        threads.emplace_back ([&, i]
                              {
                                  {
                                      std::unique_lock<std::mutex> lock (mutex);
                                      go.wait (lock, [&] { return released; });
                                  }
                                  if (createPlayAndDestroy ((unsigned) i))
                                      ++succeeded;
                                  ++finished;
                              });

    {
        std::lock_guard<std::mutex> lock (mutex);
        released = true;
    }
    go.notify_all();

    corvalin::host::serveMessagesUntil ([&] { return finished == count; });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (succeeded.load(), count);
}

TEST (InstanceLifecycle, PreparedInstancesShareOneLoaderThreadAndTheLastLeavesNone)
{
    CORVALIN_SKIP_ON_WINDOWS ("it counts the process's threads in /proc/self/task");
    {
        // The first instance starts what the framework keeps for the process.
        Plugin first (bundle());
    }

    const auto before = threadsOfThisProcess();

    {
        std::vector<std::unique_ptr<Plugin>> instances;

        for (unsigned i = 0; i < 10; ++i)
        {
            instances.push_back (std::make_unique<Plugin> (bundle()));
            ASSERT_TRUE (instances.back()->isValid() && start (*instances.back(), 2, 48000.0, 256));
            ASSERT_TRUE (play (*instances.back(), i, 2));
            EXPECT_EQ (threadsOfThisProcess(), before + 1) << "with " << i + 1 << " instances";
        }

        for (auto& instance : instances)
            stop (*instance);

        // Destroyed in the order they came: the first to go is not the last holder of the loader.
        instances.erase (instances.begin());
        EXPECT_EQ (threadsOfThisProcess(), before + 1);
    }

    EXPECT_EQ (threadsOfThisProcess(), before);
}

TEST (InstanceLifecycle, InstancesPlayOnSeparateThreadsChangingOversamplingWhileOthersComeAndGo)
{
    // A change of "os" re-prepares an instance on its audio thread, which resets its convolutions
    // and so hands work to the loader thread they all share, while other threads build instances
    // whose convolutions queue their responses on it.
    bundle();
    constexpr int players = 3, builders = 3, instancesPerBuilder = 4;
    std::atomic<int> failed { 0 };
    std::atomic<int> buildersLeft { builders };
    std::vector<std::thread> threads;

    for (int p = 0; p < players; ++p)
        threads.emplace_back ([&, p]
                              {
                                  Plugin plugin (bundle());

                                  if (! plugin.isValid() || ! start (plugin, 2, 48000.0, 256))
                                  {
                                      ++failed;
                                      return;
                                  }

                                  for (unsigned round = 0; buildersLeft.load() > 0 || round < 2; ++round)
                                      if (! play (plugin, round * 7u + (unsigned) p, 12, 3))
                                          ++failed;

                                  stop (plugin);
                              });

    for (int b = 0; b < builders; ++b)
        threads.emplace_back ([&, b]
                              {
                                  for (int i = 0; i < instancesPerBuilder; ++i)
                                      if (! createPlayAndDestroy ((unsigned) (b * instancesPerBuilder + i)))
                                          ++failed;

                                  --buildersLeft;
                              });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (failed.load(), 0);
}
