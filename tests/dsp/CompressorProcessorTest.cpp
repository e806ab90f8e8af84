/*
 * Feeds the compressor constant or random pairs one call at a time, then checks the samples it
 * writes back and the smoothers and envelopes behind them, reached through CompressorTestAccess.
 * State carries over from call to call, so a test first runs enough calls for the glides to settle
 * and reads exact or reference values afterwards. No test prepares the compressor: time figures
 * rest on the 44.1 kHz timing it is built with, where 882 calls are 20 ms.
 */
#include "dsp/CompressorProcessor.h"
#include "tests/support/CompressorTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

// Expected values are reference figures computed independently of this code; each tolerance is one
// unit in the last digit given.

namespace
{
using Compressor = CompressorProcessor<float>;

// Returns the live engine, not a copy, so a reference taken before a setter or a process call
// shows the state after it.
CompressorEngine<float>& engineOf (Compressor& compressor) { return CompressorTestAccess::engine (compressor); }

/** The set-up the plug-in gives the compressor every block, with both gains at 0 dB. */
void setUpAsThePlugin (Compressor& compressor)
{
    compressor.setSidechainEnabled (false);
    // As the tests below pin down, attack index 1 is 0.8 ms, ratio index 6 is 16:1 with full
    // saturation depth, and release index 0 is 1100 ms.
    compressor.setAttackIndex (1);
    compressor.setRatioIndex (6);
    compressor.setReleaseIndex (0);
    compressor.setInputGainDb (0.0f);
    compressor.setOutputGainDb (0.0f);
}

void runPair (Compressor& compressor, float left, float right, int calls, float sidechain = 0.0f)
{
    for (int i = 0; i < calls; ++i)
    {
        // processStereo overwrites its samples, so each call needs new copies; reusing them would
        // feed the output back in. The results are dropped and only the compressor's state
        // remains.
        auto l = left;
        auto r = right;
        compressor.processStereo (&l, &r, sidechain);
    }
}

// Stricter than ==, which treats 0.0 and -0.0 as equal.
bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }
} // namespace

// With no setter called, the gains are 1, the ratio is 1 and there is no saturation, so even pairs
// far above full scale must return bit for bit.
TEST (Compressor, BuiltOnlyCompressorPassesEveryPairUnchanged)
{
    Compressor compressor;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> distribution (-4.0f, 4.0f);

    for (int i = 0; i < 5000; ++i)
    {
        // Every hundredth left sample is an exact zero, which the distribution would hardly ever
        // produce. The fixed seed makes a failing call repeatable.
        const auto left = i % 100 == 0 ? 0.0f : distribution (random);
        const auto right = distribution (random);
        auto l = left;
        auto r = right;
        compressor.processStereo (&l, &r, 0.0f);
        ASSERT_TRUE (sameBits (l, left) && sameBits (r, right)) << "call " << i << ": " << left << ", " << right;
    }
}

TEST (Compressor, SteadyLoudPairSettlesAtItsReductionDepthAndShapingGain)
{
    Compressor compressor;
    setUpAsThePlugin (compressor);
    runPair (compressor, 2.0f, 2.0f, 20000);

    // runPair discards its output, so one more call on the settled state supplies the samples to
    // check.
    auto l = 2.0f;
    auto r = 2.0f;
    compressor.processStereo (&l, &r, 0.0f);
    EXPECT_NEAR (l, 0.5196f, 1.0e-4f);
    EXPECT_NEAR (r, 0.5196f, 1.0e-4f);

    auto& computer = engineOf (compressor).gainComputer;
    const auto reductionDb = computer.reductionEnvelope.state;
    // A level of 2.0 is 6.02 dB over full scale, and at 16:1 the reduction is 6.02 * (1 - 1/16) =
    // 5.644 dB, a gain of 0.5221.
    EXPECT_NEAR (reductionDb, 5.644f, 1.0e-3f);
    EXPECT_NEAR (std::pow (10.0f, -reductionDb / 20.0f), 0.5221f, 1.0e-4f);
    EXPECT_NEAR (computer.saturation.depthPercent, 94.07f, 1.0e-2f);
    EXPECT_NEAR (computer.saturation.depthSmoother.current * 100.0f, 94.07f, 1.0e-2f);
    EXPECT_NEAR (std::sqrt (computer.saturation.depthSmoother.current), 0.9699f, 1.0e-4f);
    // The figures above tie together: the square root of the depth, 0.9699, blends the shaping
    // gain 0.4820 with 1, giving 1 - 0.9699 * (1 - 0.4820) = 0.4976, and 2.0 * 0.5221 * 0.4976 =
    // 0.5196, the output checked first.
    EXPECT_NEAR (computer.saturation.gainEnvelope.state, 0.4820f, 1.0e-4f);
}

TEST (Compressor, NoReductionAtOrBelowFullScaleAtAnyRatio)
{
    // The pair 0.5 and 1.5 averages exactly 1.0. A detector that took the louder channel, or the
    // root mean square of 1.118, would reduce it.
    const struct { float left, right; } pairs[] = { { 1.0f, 1.0f }, { 0.5f, 1.5f }, { -1.0f, 1.0f }, { 0.25f, -0.25f },
                                                    { 0.0f, 0.0f } };

    for (int ratioIndex = 0; ratioIndex <= 6; ++ratioIndex)
    {
        for (const auto& pair : pairs)
        {
            // Each case gets its own compressor, so no envelope or glide carries over from the
            // previous one.
            Compressor compressor;
            setUpAsThePlugin (compressor);
            compressor.setRatioIndex (ratioIndex);
            // With a 0 ms attack, any reduction would reach the envelope in full at once instead
            // of building up slowly.
            compressor.setAttackIndex (8);
            runPair (compressor, pair.left, pair.right, 3000);
            EXPECT_EQ (engineOf (compressor).gainComputer.reductionEnvelope.state, 0.0f)
                << "ratio index " << ratioIndex << ", pair " << pair.left << ", " << pair.right;
        }
    }
}

TEST (Compressor, DetectorLevelsBelowTheFloorCountAsMinus96Db)
{
    // The threshold is moved so that the level in dB shows up as a reduction: (level - threshold) / 2.
    const struct { float level; float expectedReductionDb; float tolerance; const char* name; } cases[] = {
        { 0.0f, 2.0f, 0.0f, "silence" },
        { 1.5e-5f, 2.0f, 0.0f, "just below the floor level" },
        { 1.5848926e-5f * 1.0001f, 2.0f, 1.0e-3f, "just above the floor level, about -96 dB" },
        { 1.0e-4f, 10.0f, 1.0e-4f, "-80 dB" },
    };

    for (const auto& c : cases)
    {
        // A bare gain computer has 0 ms attack and release, so a single call is enough to put the
        // full reduction into the envelope.
        GainComputer<float> computer;
        computer.thresholdDb = -100.0f;
        computer.ratio = 2.0f;
        // The smoother is set along with its target; otherwise the only call would run with a
        // ratio still gliding from its built value.
        computer.ratioSmoother.current = 2.0f;

        auto l = c.level;
        auto r = c.level;
        // Silence counts as -96 dB, so the reduction is (-96 + 100) / 2 = 2 dB, while -80 dB gives
        // (-80 + 100) / 2 = 10 dB.
        computer.process (&l, &r, 0.0f);
        EXPECT_NEAR (computer.reductionEnvelope.state, c.expectedReductionDb, c.tolerance) << c.name;
    }

    EXPECT_NEAR (GainComputer<float>().floorLevel, 1.5848926e-5f, 1.0e-12f);
}

TEST (Compressor, TimeCoefficientsAt44100HzMatchTheirReferenceValues)
{
    Compressor compressor;
    auto& engine = engineOf (compressor);
    auto& computer = engine.gainComputer;

    // A coefficient of 1 takes the whole step to the target in one call.
    EXPECT_EQ (computer.reductionEnvelope.attackCoefficient, 1.0f) << "built with 0 ms";
    EXPECT_EQ (computer.reductionEnvelope.releaseCoefficient, 1.0f) << "built with 0 ms";

    // A glide's time is the time until 1 % is left: (1 - 0.0052075)^882 is about 0.01. The
    // envelope times are measured differently: at 0.8 ms, or 35.28 samples, (1 - 0.0280127)^35.28
    // is about 0.37.
    EXPECT_NEAR (engine.inputGainSmoother.coefficient, 0.0052075f, 1.0e-7f) << "20 ms glide";
    EXPECT_NEAR (computer.ratioSmoother.coefficient, 0.0052075f, 1.0e-7f) << "20 ms glide";
    EXPECT_NEAR (computer.saturation.gainEnvelope.releaseCoefficient, 0.0224736f, 1.0e-7f) << "1 ms release";

    compressor.setAttackIndex (1);
    EXPECT_NEAR (computer.reductionEnvelope.attackCoefficient, 0.0280127f, 1.0e-7f) << "0.8 ms attack";
    compressor.setReleaseIndex (0);
    EXPECT_NEAR (computer.reductionEnvelope.releaseCoefficient, 2.068e-5f, 1.0e-8f) << "1100 ms release";

    compressor.setAttackIndex (8);
    EXPECT_EQ (computer.reductionEnvelope.attackCoefficient, 1.0f) << "0 ms attack";
    compressor.setReleaseIndex (7);
    EXPECT_EQ (computer.reductionEnvelope.releaseCoefficient, 1.0f) << "0 ms release";
}

TEST (Compressor, ZeroMillisecondTimesTakeTheReductionAtOnce)
{
    Compressor compressor;
    setUpAsThePlugin (compressor);
    compressor.setAttackIndex (8);
    compressor.setReleaseIndex (7);
    // The quiet run lets the ratio glide from 1 to 16 without causing any reduction. Without it,
    // the single loud call below would meet a ratio near 1 and give far less than 5.644 dB.
    runPair (compressor, 0.5f, 0.5f, 5000);

    auto& envelope = engineOf (compressor).gainComputer.reductionEnvelope;
    runPair (compressor, 2.0f, 2.0f, 1);
    EXPECT_NEAR (envelope.state, 5.644f, 1.0e-3f);
    runPair (compressor, 0.5f, 0.5f, 1);
    EXPECT_EQ (envelope.state, 0.0f);
}

TEST (Compressor, IndicesOutsideTheirTablesAreClamped)
{
    Compressor compressor;
    auto& computer = engineOf (compressor).gainComputer;

    // An index below the table acts as 0 and one above it as 6. The ratio does not rise with the
    // index throughout: 5 gives 20:1 without saturation, 6 gives 16:1 with it.
    const struct { int index; float ratio, depthFactor; } ratioCases[] = {
        { -3, 1.0f, 0.0f }, { 0, 1.0f, 0.0f }, { 5, 20.0f, 0.0f }, { 6, 16.0f, 1.0f }, { 9, 16.0f, 1.0f },
    };

    for (const auto& c : ratioCases)
    {
        compressor.setRatioIndex (c.index);
        EXPECT_EQ (computer.ratio, c.ratio) << "ratio index " << c.index;
        EXPECT_EQ (computer.saturationDepthFactor, c.depthFactor) << "ratio index " << c.index;
    }

    compressor.setAttackIndex (42);
    EXPECT_EQ (computer.reductionEnvelope.attackMs, 0.0f);
    compressor.setAttackIndex (-1);
    EXPECT_EQ (computer.reductionEnvelope.attackMs, 10.0f);
    compressor.setReleaseIndex (8);
    EXPECT_EQ (computer.reductionEnvelope.releaseMs, 0.0f);
    compressor.setReleaseIndex (-5);
    EXPECT_EQ (computer.reductionEnvelope.releaseMs, 1100.0f);
}

TEST (Compressor, RatioIndexZeroFadesTheSaturationOut)
{
    Compressor compressor;
    setUpAsThePlugin (compressor);
    runPair (compressor, 2.0f, 2.0f, 20000);

    auto& computer = engineOf (compressor).gainComputer;
    const auto settledDepth = computer.saturation.depthSmoother.current;
    // Guards the division below and makes sure there is saturation to fade.
    ASSERT_GT (settledDepth, 0.9f);

    compressor.setRatioIndex (0);
    EXPECT_EQ (computer.saturationDepthFactor, 0.0f);
    // Exactly 1 % left after one 20 ms glide means that the depth's target fell to 0 at once and
    // did not wait for the 1100 ms release.
    runPair (compressor, 2.0f, 2.0f, 882);
    EXPECT_NEAR (computer.saturation.depthSmoother.current / settledDepth, 0.0100f, 1.0e-4f) << "1 % left";

    // Once the ratio has settled at 1 and the depth at 0 the pair passes as it came.
    compressor.setReleaseIndex (7);
    // The 0 ms release set above matters here: at 1100 ms, or 48510 calls, more than a quarter of
    // the reduction would still remain after 60000 calls.
    runPair (compressor, 2.0f, 2.0f, 60000);
    EXPECT_EQ (computer.ratioSmoother.current, 1.0f);
    EXPECT_EQ (computer.saturation.depthSmoother.current, 0.0f);

    auto l = 2.0f;
    auto r = -1.5f;
    compressor.processStereo (&l, &r, 0.0f);
    EXPECT_EQ (l, 2.0f);
    EXPECT_EQ (r, -1.5f);
}

TEST (Compressor, InputGainGlidesToItsTargetWithOnePercentLeftAfter882Calls)
{
    Compressor compressor;
    compressor.setInputGainDb (6.0f);

    auto& engine = engineOf (compressor);
    EXPECT_NEAR (engine.inputGainTarget, 1.9953f, 1.0e-4f);
    // Setting the input gain also moves the sidechain gain's target, even while the sidechain is
    // off.
    EXPECT_EQ (engine.sidechainGainTarget, engine.inputGainTarget);

    // Ratio 1 and no saturation: the output shows the applied input gain.
    float gain = 1.0f;

    for (int i = 0; i < 882; ++i)
    {
        auto l = 0.25f;
        auto r = 0.25f;
        compressor.processStereo (&l, &r, 0.0f);
        gain = l / 0.25f;
    }

    // The share of the way still to go: the glide starts at 1.0, so 1 % left puts the gain near
    // 1.9853.
    EXPECT_NEAR ((1.9953f - gain) / (1.9953f - 1.0f), 0.0100f, 1.0e-4f);
}

TEST (Compressor, SidechainGainGlidesLikeTheInputGainWhileEnabled)
{
    Compressor compressor;
    compressor.setSidechainEnabled (true);
    compressor.setInputGainDb (6.0f);
    runPair (compressor, 0.25f, 0.25f, 882, 0.1f);

    auto& engine = engineOf (compressor);
    // Exact equality holds because both smoothers share start, target, coefficient and number of
    // calls.
    EXPECT_EQ (engine.sidechainGainSmoother.current, engine.inputGainSmoother.current);
}

TEST (Compressor, SidechainAtZeroGivesNoReductionWhateverTheChannelsCarry)
{
    {
        Compressor compressor;
        setUpAsThePlugin (compressor);
        compressor.setSidechainEnabled (true);
        // Channels this loud would be reduced if they were detected, so a zero envelope shows that
        // the sidechain argument replaces them.
        runPair (compressor, 4.0f, 4.0f, 5000);
        EXPECT_EQ (engineOf (compressor).gainComputer.reductionEnvelope.state, 0.0f);
    }

    Compressor compressor;
    setUpAsThePlugin (compressor);
    runPair (compressor, 2.0f, 2.0f, 20000);

    auto& envelope = engineOf (compressor).gainComputer.reductionEnvelope;
    ASSERT_NEAR (envelope.state, 5.644f, 1.0e-3f);

    compressor.setSidechainEnabled (true);

    // At 1100 ms, 1000 calls release only about 2 % of the reduction, so it must fall at every
    // call and still be above 0 at the end.
    for (int i = 0; i < 1000; ++i)
    {
        const auto before = envelope.state;
        runPair (compressor, 2.0f, 2.0f, 1);
        ASSERT_LT (envelope.state, before) << "the reduction releases at call " << i;
        ASSERT_GT (envelope.state, 0.0f);
    }
}

TEST (Compressor, MonoSampleIsDetectedAsAnIdenticalPair)
{
    Compressor mono;
    Compressor stereo;
    setUpAsThePlugin (mono);
    setUpAsThePlugin (stereo);

    std::mt19937 random (3);
    std::uniform_real_distribution<float> distribution (-3.0f, 3.0f);

    for (int i = 0; i < 5000; ++i)
    {
        const auto x = distribution (random);
        // The second element is a marker that must survive: processMono may write only the one
        // sample it is given.
        float samples[] = { x, 7.0f };
        auto l = x;
        auto r = x;
        mono.processMono (samples, 0.0f);
        stereo.processStereo (&l, &r, 0.0f);
        ASSERT_TRUE (sameBits (samples[0], l)) << "call " << i;
        ASSERT_EQ (samples[1], 7.0f) << "only the sample passed in is written";
    }

    Compressor settled;
    setUpAsThePlugin (settled);
    auto x = 2.0f;

    for (int i = 0; i < 20000; ++i)
    {
        x = 2.0f;
        settled.processMono (&x, 0.0f);
    }

    EXPECT_NEAR (x, 0.5196f, 1.0e-4f);
}

TEST (Compressor, StalledGlideLandsExactlyOnItsTarget)
{
    Compressor compressor;
    compressor.setInputGainDb (6.0f);
    runPair (compressor, 0.25f, -0.25f, 3000);
    compressor.setInputGainDb (0.0f);
    runPair (compressor, 0.25f, -0.25f, 20000);

    // Near 1.0, a step of 0.0052 times the remaining distance rounds away once that distance is
    // about 1.1e-5. A plain float glide would stop there and the pair below would not pass
    // unchanged.
    EXPECT_EQ (engineOf (compressor).inputGainSmoother.current, 1.0f);

    auto l = 0.3f;
    auto r = -0.7f;
    compressor.processStereo (&l, &r, 0.0f);
    EXPECT_EQ (l, 0.3f);
    EXPECT_EQ (r, -0.7f);
}

TEST (Compressor, ExactZerosPassAndKeepTheSaturationEnvelope)
{
    Compressor compressor;
    setUpAsThePlugin (compressor);
    runPair (compressor, 2.0f, 2.0f, 20000);

    auto& envelope = engineOf (compressor).gainComputer.saturation.gainEnvelope;
    const auto settled = envelope.state;

    for (int i = 0; i < 100; ++i)
    {
        auto l = 0.0f;
        auto r = 0.0f;
        compressor.processStereo (&l, &r, 0.0f);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
        // The 100 calls span more than two of this envelope's 1 ms release times, so an update on
        // zeros would show as changed bits.
        ASSERT_TRUE (sameBits (envelope.state, settled));
    }
}

// An infinite pair (a finite sample near the top of the float range times the input gain) would
// leave the reduction envelope NaN, and the output 0, for good.
TEST (Compressor, AnInfinitePairLeavesNoEnvelopeStuckAndLaterPairsAreCompressedAsBefore)
{
    Compressor fresh, hit;

    for (auto* compressor : { &fresh, &hit })
        setUpAsThePlugin (*compressor);

    const auto inf = std::numeric_limits<float>::infinity();

    // Covers both channels infinite, one infinite beside a zero, and a negative infinity beside a
    // finite sample.
    for (const auto& [left, right] : { std::pair { inf, inf }, { inf, 0.0f }, { -inf, 1.0f } })
    {
        auto l = left;
        auto r = right;
        hit.processStereo (&l, &r, 0.0f);
    }

    auto& engine = engineOf (hit);
    EXPECT_TRUE (std::isfinite (engine.gainComputer.reductionEnvelope.state));
    EXPECT_TRUE (std::isfinite (engine.gainComputer.saturation.gainEnvelope.state));

    // The stage starts afresh, so a loud stretch is compressed as by one that never saw the hit.
    float l[] = { 0.0f, 0.0f }, r[] = { 0.0f, 0.0f };

    for (int i = 0; i < 2000; ++i)
    {
        l[0] = l[1] = 2.0f;
        r[0] = r[1] = -1.5f;
        fresh.processStereo (&l[0], &r[0], 0.0f);
        hit.processStereo (&l[1], &r[1], 0.0f);
        ASSERT_TRUE (std::isfinite (l[1]) && std::isfinite (r[1])) << "call " << i;
    }

    // Element 0 belongs to the compressor that never met an infinity, element 1 to the one that
    // did.
    EXPECT_NEAR (l[1], l[0], 1.0e-5f);
    EXPECT_NEAR (r[1], r[0], 1.0e-5f);
    // Agreement alone would also hold if neither compressor worked, so the output must lie clearly
    // below the 2.0 that went in.
    EXPECT_LT (l[1], 1.6f) << "a loud pair is reduced";
}
