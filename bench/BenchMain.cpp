// Runs the benchmarks with the user's folders at a temporary home (the processor writes its
// "Default" preset there) and prints, after the figures, the ratios that the targets are set
// in, each computed from benchmarks of this one run.

#include "tests/support/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Pairs benchmarks by name and prints how costly one is relative to the other. ratios() builds the
// list of pairs, and RatioReporter keeps one Run per benchmark name while still passing everything
// to the console. When the library finishes, Finalize() looks up both names of each pair and
// divides their costs. main() redirects the user folders and starts JUCE before any benchmark body
// runs, because those bodies construct processors and editors.
struct Ratio
{
    std::string what;
    std::string numerator;
    std::string denominator;
    double target;            // 0: shown without a target
    // Overrides the choice that cost() otherwise makes from a "/real_time" suffix; it has no
    // effect on runs that carry realtime_x.
    bool cpuOfCaller = false; // the calling thread's CPU time even where the wall clock is reported
};

// The names must match the registered ones exactly, including argument labels and the "/real_time"
// suffix, since a name that is not found drops its row without a message.
std::vector<Ratio> ratios()
{
    std::vector<Ratio> list;
    const char* const rates[] = { "off", "2x", "4x", "8x" };

    for (int os = 0; os < 4; ++os)
        list.push_back ({ std::string ("hysteresis NR 4 / tanh floor, os ") + rates[os],
                          "Hysteresis/NR4/type:0/os:" + std::to_string (os),
                          "TanhFloor/os:" + std::to_string (os), 1.5 });

    // Both block sizes divide by the same hysteresis run, which works because costs are per second
    // of audio, not per block. Only os 0 (2.0) and os 3 (1.3) have a target; 2x and 4x are shown
    // for information.
    for (int os = 0; os < 4; ++os)
        for (int type = 0; type < 6; ++type)
            for (const auto block : { 512, 64 })
                list.push_back ({ "chain, every stage, type " + std::string (1, (char) ('A' + type)) + ", os "
                                      + rates[os] + ", block " + std::to_string (block) + " / hysteresis",
                                  "ProcessBlock/EveryStage/type:" + std::to_string (type) + "/os:" + std::to_string (os)
                                      + "/block:" + std::to_string (block),
                                  "Hysteresis/NR4/type:" + std::to_string (type) + "/os:" + std::to_string (os),
                                  os == 3 ? 1.3 : (os == 0 ? 2.0 : 0.0) });

    list.push_back ({ "create + destroy processor / bare processor (wall clock)",
                      "Processor/CreateDestroy/real_time", "BareProcessor/CreateDestroy/real_time", 3.0 });
    list.push_back ({ "create + destroy processor / bare processor (CPU of the calling thread)",
                      "Processor/CreateDestroy/real_time", "BareProcessor/CreateDestroy/real_time", 0.0, true });

    for (const auto* size : { "default", "largest" })
        list.push_back ({ std::string ("editor construct + first paint, ") + size + " size / decoding its images",
                          std::string ("Editor/ConstructAndFirstPaint/size:") + size + "/real_time", "Editor/DecodeImages/real_time", 1.2 });

    return list;
}

/** The console output, then the ratios from the medians (or single runs) of this run. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colour codes are left out when the output goes to a file or pipe.
    RatioReporter() : benchmark::ConsoleReporter (isatty (STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (run.error_occurred)
                continue;

            const bool isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool isSingle = run.run_type == Run::RT_Iteration;

            if (! isMedian && ! isSingle)
                continue;

            // This name lacks the aggregate suffix, so a median lands on the same key as its
            // single runs.
            const auto name = run.run_name.str();

            // A median replaces single runs; a later single run never replaces a median.
            if (isMedian || medians.count (name) == 0)
                results[name] = run, medians[name] = isMedian;
        }

        benchmark::ConsoleReporter::ReportRuns (runs);
    }

    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();

        bool header = false;

        for (const auto& ratio : ratios())
        {
            // find() leaves the map unchanged, so a benchmark that was filtered out or failed just
            // skips its ratio.
            const auto num = results.find (ratio.numerator);
            const auto den = results.find (ratio.denominator);

            if (num == results.end() || den == results.end())
                continue;

            if (! header)
            {
                std::printf ("\n%-92s %9s %8s\n", "Ratio (this run)", "measured", "target");
                header = true;
            }

            // With real-time factors 50 and 60 this is (1/50) / (1/60) = 1.2, which meets a target
            // of 1.5.
            const auto value = cost (num->second, ratio.cpuOfCaller) / cost (den->second, ratio.cpuOfCaller);

            if (ratio.target > 0.0)
                std::printf ("%-92s %9.3f  <= %-4.2g %s\n", ratio.what.c_str(), value, ratio.target,
                             value <= ratio.target ? "met" : "MISSED");
            else
                std::printf ("%-92s %9.3f\n", ratio.what.c_str(), value);
        }

        std::fflush (stdout);
    }

private:
    // Audio benchmarks compare their real-time factors; the others their time per iteration.
    static double cost (const Run& run, bool cpuOfCaller)
    {
        // The factor grows with speed, so its inverse is the cost: seconds spent per second of
        // audio.
        const auto counter = run.counters.find ("realtime_x");

        if (counter != run.counters.end() && counter->second.value > 0.0)
            return 1.0 / counter->second.value;

        const bool wallClock = run.run_name.str().find ("/real_time") != std::string::npos;
        // Adjusted times are per iteration in the run's own unit, so both benchmarks of a pair
        // must be registered with the same Unit.
        return wallClock && ! cpuOfCaller ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
    }

    std::map<std::string, Run> results;
    std::map<std::string, bool> medians;
};
} // namespace

int main (int argc, char** argv)
{
    corvalin::test::isolateUserFolders();

    // Removes the flags it recognises from argv, so whatever remains is rejected below.
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
