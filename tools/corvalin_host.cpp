// corvalin-host BUNDLE: loads a VST3 bundle as a host would and prints what a host sees of it.

#include "host/Vst3Host.h"

#include <cstdio>
#include <cstdlib>

using corvalin::host::Module;
using corvalin::host::Plugin;

// Prints the factory and its classes first, then what needs a live instance: parameters, layouts
// and latency. Exit code 2 means wrong usage, 1 that the bundle or an instance could not be
// created, 0 that the report ran to its end.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s path/to/CorvalinPro.vst3\n", argv[0]);
        return 2;
    }

    std::string error;
    auto module = Module::load (argv[1], error);

    if (module == nullptr)
    {
        std::fprintf (stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 1;
    }

    const auto factory = module->factoryInfo();
    std::printf ("Factory: vendor \"%s\", url \"%s\", e-mail \"%s\", flags %d\n", factory.vendor.c_str(),
                 factory.url.c_str(), factory.email.c_str(), factory.flags);

    for (const auto& entry : module->classes())
        std::printf ("Class: \"%s\" [%s] name \"%s\" sub-categories \"%s\" version \"%s\" sdk \"%s\"\n  id %s\n",
                     entry.category.c_str(), entry.vendor.c_str(), entry.name.c_str(), entry.subCategories.c_str(),
                     entry.version.c_str(), entry.sdkVersion.c_str(), corvalin::host::hexOf (entry.cid).c_str());

    // Declared after the module, so it is destroyed before it on every return.
    Plugin plugin (*module);

    if (! plugin.isValid())
    {
        std::fprintf (stderr, "cannot create an instance\n");
        return 1;
    }

    const auto parameters = plugin.parameters();
    std::printf ("Parameters: %zu\n", parameters.size());

    for (const auto& info : parameters)
        std::printf ("  %10u  %-18s units \"%s\"  default (normalised) %g\n", info.id, info.title.c_str(),
                     info.units.c_str(), info.defaultNormalised);

    const struct { int in, out; const char* name; } layouts[] = {
        { 1, 1, "mono -> mono" }, { 2, 2, "stereo -> stereo" }, { 1, 2, "mono -> stereo" },
        { 2, 1, "stereo -> mono" }, { 6, 6, "5.1 -> 5.1" },
    };

    std::printf ("Layouts:\n");

    // A refused layout is a result to print, not a failure. All requests go to the same inactive
    // instance, one after another.
    for (const auto& layout : layouts)
        std::printf ("  %-18s %s\n", layout.name, plugin.setBusArrangement (layout.in, layout.out) ? "accepted" : "refused");

    // Returns to stereo, as the last layout tried above was 5.1.
    plugin.setBusArrangement (2, 2);
    const auto osId = plugin.parameterId ("OverSampling");

    // Normalised values, the two ends of the parameter's range: the first choice and the last.
    for (const double os : { 0.0, 1.0 })
    {
        // The choice goes in before setup and activation, so the latency printed belongs to an
        // instance prepared with it.
        plugin.setParameter (osId, os);
        plugin.setupProcessing (48000.0, 512);
        plugin.setActive (true);
        std::printf ("Latency at OverSampling %s: %d samples\n", os == 0.0 ? "off" : "8x", plugin.latencySamples());
        // VST3 allows a new processing setup only while inactive, so the next pass depends on
        // this.
        plugin.setActive (false);
    }

    return EXIT_SUCCESS;
}
