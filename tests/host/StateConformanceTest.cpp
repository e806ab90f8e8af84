// Plug-in state as hosts use it: saved and restored into the same instance, into a new one, and
// restored while the audio thread plays.

#include "tests/host/HostConformance.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace corvalin::conformance;

namespace
{
/** Every plug-in parameter moved to a random value. */
void randomise (Plugin& plugin, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> value (0.0, 1.0);

    for (const auto& info : plugin.parameters())
        if ((info.flags & Steinberg::Vst::ParameterInfo::kIsBypass) == 0)
            plugin.setParameter (info.id, value (random));
}

/** The state once the plug-in has copied its parameter values into it, which it does on its own
    message thread within about half a second; a bounded wait. */
std::vector<std::uint8_t> settledState (Plugin& plugin)
{
    auto state = plugin.getState();

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        auto next = plugin.getState();

        if (next == state && attempt >= 12)
            return next;

        state = std::move (next);
    }

    ADD_FAILURE() << "the state never settled";
    return state;
}
} // namespace

TEST (PluginState, GetSetGetGivesByteIdenticalBlobs)
{
    for (const unsigned seed : { 0u, 1u, 2u })
    {
        Plugin plugin (bundle());

        if (seed > 0)
            randomise (plugin, seed);

        const auto first = settledState (plugin);
        ASSERT_TRUE (plugin.setState (first));
        EXPECT_EQ (plugin.getState(), first) << "seed " << seed;
        EXPECT_EQ (settledState (plugin), first) << "seed " << seed;
    }
}

// A host that saves right after a knob moved, before the plug-in's own copy of its parameter
// values into the state could run, keeps the move.
TEST (PluginState, StateReadRightAfterAParameterMoveHoldsTheNewValue)
{
    for (const char* title : { "Bias Knob", "OverSampling", "Type C" })
    {
        SCOPED_TRACE (title);
        Plugin source (bundle());
        const auto id = source.parameterId (title);
        const auto moved = std::abs (source.getParameter (id) - 1.0) < 0.01 ? 0.0 : 1.0;
        source.setParameter (id, std::string (title) == "Bias Knob" ? 0.539 : moved);
        const auto state = source.getState();

        Plugin restored (bundle());
        ASSERT_TRUE (restored.setState (state));
        EXPECT_NEAR (restored.getParameter (id), source.getParameter (id), 1.0e-3);
        EXPECT_EQ (source.getState(), state);
    }
}

TEST (PluginState, StateRestoredIntoASecondInstanceGivesItsParametersAndItsOutput)
{
    for (const unsigned seed : { 21u, 22u, 23u })
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        Plugin source (bundle());
        randomise (source, seed);
        const auto state = settledState (source);

        Plugin restored (bundle());
        ASSERT_TRUE (restored.setState (state));

        // The source reports the values as the host sent them, the restored instance as the
        // plug-in snapped them to each knob's interval (at most 0.001 of its range); switches and
        // the choice compare by step, as the plug-in reads them.
        for (const auto& info : source.parameters())
        {
            const auto steps = std::max (1, info.stepCount);
            const auto quantise = [&] (double v) { return info.stepCount > 0 ? std::round (v * steps) / steps : v; };
            EXPECT_NEAR (quantise (restored.getParameter (info.id)), quantise (source.getParameter (info.id)), 1.0e-3)
                << info.title;
        }

        for (auto* plugin : { &source, &restored })
            ASSERT_TRUE (start (*plugin, 2, 48000.0, 512));

        Block sourceBlock (2, 512), restoredBlock (2, 512);
        std::mt19937 random (seed);

        // The same warm-up, then the same output, block for block.
        for (int b = 0; b < 64; ++b)
        {
            fill (sourceBlock, Signal::noise, (long) b * 512, 48000.0, random);
            restoredBlock.input = sourceBlock.input;
            ASSERT_TRUE (sourceBlock.process (source));
            ASSERT_TRUE (restoredBlock.process (restored));

            if (b >= 16)
                ASSERT_EQ (restoredBlock.output, sourceBlock.output) << "block " << b;
        }
    }
}

TEST (PluginState, RestoringWhileTheAudioThreadPlaysDoesNotBreakIt)
{
    std::vector<std::vector<std::uint8_t>> states;

    for (unsigned seed = 0; seed < 4; ++seed)
    {
        Plugin donor (bundle());
        randomise (donor, 100 + seed);
        states.push_back (settledState (donor));
    }

    // Damaged blobs too: cut short and with the framing kept but the content flipped.
    auto truncated = states[0];
    truncated.resize (truncated.size() / 2);
    auto flipped = states[1];
    for (size_t i = 8; i < flipped.size(); i += 7)
        flipped[i] ^= 0x5a;
    states.push_back (truncated);
    states.push_back (flipped);

    Plugin plugin (bundle());
    ASSERT_TRUE (start (plugin, 2, 48000.0, 256));
    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 }, abnormal { 0 };

    std::thread audio ([&]
                       {
                           std::mt19937 random (9);
                           Block block (2, 256);

                           while (running)
                           {
                               fill (block, Signal::noise, blocks * 256, 48000.0, random);
                               if (! block.process (plugin) || firstAbnormalSample (block) >= 0)
                                   ++abnormal;
                               ++blocks;
                           }
                       });

    for (int round = 0; round < 60; ++round)
    {
        plugin.setState (states[(size_t) round % states.size()]);
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    // Let the audio thread play on after the last restore.
    const auto before = blocks.load();
    for (int wait = 0; wait < 500 && blocks < before + 50; ++wait)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));

    running = false;
    audio.join();
    EXPECT_GE (blocks.load(), before + 50);
    EXPECT_EQ (abnormal.load(), 0);
}
