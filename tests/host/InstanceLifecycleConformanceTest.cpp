// Hosts create and destroy instances in a row while scanning and loading projects, and some do it
// on several threads at once.

#include "tests/host/HostConformance.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace corvalin::conformance;

namespace
{
/** Creates an instance, plays a few blocks of noise through it and destroys it. */
bool createPlayAndDestroy (unsigned seed)
{
    Plugin plugin (bundle());

    if (! plugin.isValid() || ! start (plugin, 2, 48000.0, 256))
        return false;

    std::mt19937 random (seed);
    Block block (2, 256);
    bool ok = true;

    for (int i = 0; i < 8 && ok; ++i)
    {
        fill (block, Signal::noise, (long) i * 256, 48000.0, random);
        ok = block.process (plugin) && firstAbnormalSample (block) < 0;
    }

    stop (plugin);
    return ok;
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
