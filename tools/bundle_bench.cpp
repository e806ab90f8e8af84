// corvalin-bundle-bench BUNDLE [INSTANCES]: what a host pays for the plug-in, measured through the
// built bundle. Without INSTANCES: CPU per audio second (stereo, 48 kHz, blocks of 512) at the
// defaults and with every stage on. With INSTANCES: a session of that many prepared instances that
// play nothing: threads, CPU and context switches per second, resident memory and the time to
// destroy one (on average, the first and the last). Each session wants a process of its own, as
// resident memory depends on what the process freed before. One line per figure,
// "bundle<TAB>figure<TAB>value", for tools/peer_benchmark.py.

#include "host/Vst3Host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

using corvalin::host::Module;
using corvalin::host::Plugin;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int audioSeconds = 5;
constexpr int repetitions = 3;

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

double processCpuSeconds (const rusage& usage)
{
    return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1.0e-6;
}

rusage processUsage()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return usage;
}

int threadCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        ++count;
    return count;
}

/** What one thread of this process has used so far. */
struct ThreadUsage
{
    double cpuSeconds = 0.0;
    long contextSwitches = 0;
};

/** Every thread of this process by its id: the kernel's CPU clock (schedstat, in ns) and its
    voluntary and involuntary context switches. */
std::map<std::string, ThreadUsage> threadUsages()
{
    std::map<std::string, ThreadUsage> usages;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        ThreadUsage usage;
        std::ifstream schedstat (task.path() / "schedstat");
        double nanoseconds = 0.0;
        if (! (schedstat >> nanoseconds))
            continue;

        usage.cpuSeconds = nanoseconds * 1.0e-9;

        std::ifstream status (task.path() / "status");
        std::string line;
        while (std::getline (status, line))
            if (line.find ("ctxt_switches:") != std::string::npos)
                usage.contextSwitches += std::stol (line.substr (line.find (':') + 1));

        usages[task.path().filename().string()] = usage;
    }

    return usages;
}

double residentMiB()
{
    std::ifstream status ("/proc/self/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stod (line.substr (6)) / 1024.0;

    return 0.0;
}

// The framework's controller has no plain ranges: a value in the parameter's own units goes in as
// a host's text entry.
void setPlain (Plugin& plugin, const std::string& title, double plain)
{
    const auto id = plugin.parameterId (title);
    plugin.setParameter (id, plugin.normalisedFromText (id, std::to_string (plain)));
}

bool start (Plugin& plugin)
{
    return plugin.setBusArrangement (2, 2) && plugin.setupProcessing (rate, blockSize) && plugin.setActive (true)
           && plugin.setProcessing (true);
}

struct Setting
{
    const char* name;
    bool everyStage;
    int oversampling; // the "os" choice, 0 to 3
};

/** Median over the repetitions of the calling thread's CPU milliseconds per second of audio. */
double cpuPerAudioSecond (const Module& module, const Setting& setting)
{
    Plugin plugin (module);
    if (! plugin.isValid() || ! start (plugin))
        return -1.0;

    if (setting.everyStage)
    {
        setPlain (plugin, "Bias Knob", 0.3);
        setPlain (plugin, "Comp Knob", 5.0);
        setPlain (plugin, "Crosstalk Knob", 0.5);
        setPlain (plugin, "Low Pass Knob", 9000.0);
        setPlain (plugin, "High Pass Knob", 60.0);
    }

    plugin.setParameter (plugin.parameterId ("OverSampling"), setting.oversampling / 3.0);

    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<std::vector<float>> input (2, std::vector<float> ((size_t) blockSize));
    std::vector<std::vector<float>> output (2, std::vector<float> ((size_t) blockSize));
    const float* in[] = { input[0].data(), input[1].data() };
    float* out[] = { output[0].data(), output[1].data() };

    const auto blocksPerSecond = (int) (rate / blockSize);
    const auto run = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (auto& channel : input)
                for (auto& x : channel)
                    x = noise (random);

            plugin.process (in, out, 2, blockSize);
        }
    };

    run (blocksPerSecond); // the parameter changes, the response loads and the first touches

    std::vector<double> figures;

    for (int r = 0; r < repetitions; ++r)
    {
        const auto before = threadCpuSeconds();
        run (blocksPerSecond * audioSeconds);
        const auto cpu = threadCpuSeconds() - before;
        const auto seconds = (double) (blocksPerSecond * audioSeconds * blockSize) / rate;
        figures.push_back (1000.0 * cpu / seconds);
    }

    std::sort (figures.begin(), figures.end());
    return figures[figures.size() / 2];
}

void print (const std::string& bundle, const std::string& figure, double value)
{
    std::printf ("%s\t%s\t%.4g\n", bundle.c_str(), figure.c_str(), value);
    std::fflush (stdout);
}

/** A session of prepared, active instances that play nothing. */
void idleSession (const Module& module, const std::string& bundle, int count)
{
    const auto threadsBefore = threadCount();
    // The framework's threads for the whole process (on Linux its message thread, which polls
    // every millisecond until a host's run loop takes over, and its timer thread), started by the
    // first instance; every other thread is one that the instances added.
    const auto sharedThreads = threadUsages();
    const auto residentBefore = residentMiB();
    std::vector<std::unique_ptr<Plugin>> instances;

    for (int i = 0; i < count; ++i)
    {
        instances.push_back (std::make_unique<Plugin> (module));
        start (*instances.back());
    }

    // Let whatever the preparation left running settle before measuring.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));

    const auto suffix = " (" + std::to_string (count) + " instances)";
    print (bundle, "threads per instance" + suffix, (double) (threadCount() - threadsBefore) / count);
    print (bundle, "resident MiB per prepared instance" + suffix, (residentMiB() - residentBefore) / count);

    constexpr double idleSeconds = 3.0;
    const auto usageBefore = processUsage();
    const auto threadsAtStart = threadUsages();
    std::this_thread::sleep_for (std::chrono::duration<double> (idleSeconds));
    const auto threadsAtEnd = threadUsages();
    const auto usageAfter = processUsage();

    ThreadUsage added, shared;

    for (const auto& [id, end] : threadsAtEnd)
    {
        const auto start = threadsAtStart.find (id);
        if (start == threadsAtStart.end())
            continue;

        auto& sum = sharedThreads.count (id) > 0 ? shared : added;
        sum.cpuSeconds += end.cpuSeconds - start->second.cpuSeconds;
        sum.contextSwitches += end.contextSwitches - start->second.contextSwitches;
    }

    print (bundle, "idle CPU ms per second" + suffix,
           1000.0 * (processCpuSeconds (usageAfter) - processCpuSeconds (usageBefore)) / idleSeconds);
    print (bundle, "idle context switches per second" + suffix,
           (double) (usageAfter.ru_nvcsw + usageAfter.ru_nivcsw - usageBefore.ru_nvcsw - usageBefore.ru_nivcsw)
               / idleSeconds);
    print (bundle, "idle CPU ms per second, threads the instances added" + suffix,
           1000.0 * added.cpuSeconds / idleSeconds);
    print (bundle, "idle context switches per second, threads the instances added" + suffix,
           (double) added.contextSwitches / idleSeconds);
    print (bundle, "idle CPU ms per second, the framework's threads for the process" + suffix,
           1000.0 * shared.cpuSeconds / idleSeconds);

    // A host stops processing and deactivates first; what is timed is the release alone.
    for (auto& instance : instances)
    {
        instance->setProcessing (false);
        instance->setActive (false);
    }

    // One at a time in the order they came, so that the first to go is one of many and the last
    // ends whatever the instances shared.
    std::vector<double> destroySeconds, destroyCpuSeconds;

    for (auto& instance : instances)
    {
        const auto destroyStart = std::chrono::steady_clock::now();
        const auto cpuStart = threadCpuSeconds();
        instance.reset();
        destroyCpuSeconds.push_back (threadCpuSeconds() - cpuStart);
        destroySeconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - destroyStart).count());
    }

    double total = 0.0;
    for (const auto seconds : destroySeconds)
        total += seconds;

    print (bundle, "destroy ms per instance" + suffix, 1000.0 * total / count);
    print (bundle, "destroy ms, the first instance" + suffix, 1000.0 * destroySeconds.front());
    // The rest of the wall clock is waiting: on Linux the framework takes the message manager's
    // lock while releasing an instance, which its message thread grants between sleeps of 1 ms.
    print (bundle, "destroy ms, the first instance, CPU of the calling thread" + suffix,
           1000.0 * destroyCpuSeconds.front());
    print (bundle, "destroy ms, the last instance" + suffix, 1000.0 * destroySeconds.back());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::fprintf (stderr, "usage: %s path/to/CorvalinPro.vst3 [instances]\n", argv[0]);
        return 2;
    }

    const Setting settings[] = {
        { "defaults, os off", false, 0 },
        { "every stage, os off", true, 0 },
        { "every stage, os 8x", true, 3 },
    };

    const std::string bundle = argv[1];
    std::string error;
    auto module = Module::load (bundle, error);

    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", bundle.c_str(), error.c_str());
        return 1;
    }

    {
        // The first instance starts what the framework shares between instances.
        Plugin first (*module);
    }

    if (argc == 3)
    {
        idleSession (*module, bundle, std::atoi (argv[2]));
        return 0;
    }

    for (const auto& setting : settings)
        print (bundle, std::string ("CPU ms per audio second, ") + setting.name, cpuPerAudioSecond (*module, setting));

    return 0;
}
