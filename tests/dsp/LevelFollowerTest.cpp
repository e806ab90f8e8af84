/*
 * Drives a LevelFollower one sample at a time and checks the envelope that process() returns. A
 * louder magnitude is taken at once, and silence lets the envelope fall by a fraction set by the
 * sample rate. The envelope carries over from call to call, so the order of the process() calls is
 * part of each check.
 */
#include "dsp/LevelFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** After a full-scale sample, one silent sample falls by exactly the release coefficient. */
float observedReleaseCoefficient (LevelFollower& follower)
{
    // Needs an envelope at or below 1 on entry, so that this call lands on exactly 1.
    follower.process (1.0f);
    return 1.0f - follower.process (0.0f);
}
} // namespace

TEST (LevelFollower, FreshFollowerReturnsTheMagnitudeUnclamped)
{
    const struct { float sample, expected; } cases[] = {
        { -0.5f, 0.5f }, { 0.0f, 0.0f }, { 2.0f, 2.0f }, { -3.0f, 3.0f } };

    for (const auto& c : cases)
    {
        LevelFollower follower (48000.0f);
        EXPECT_EQ (follower.process (c.sample), c.expected) << c.sample;
    }
}

TEST (LevelFollower, ReleaseCoefficientsAtCommonRates)
{
    // Reference values to nine decimals, computed independently; the tolerance is one unit in the last.
    const struct { float sampleRate; float expected; } cases[] = {
        { 44100.0f, 0.000226736f }, { 48000.0f, 0.000208318f }, { 96000.0f, 0.000104189f }, { 0.0f, 1.0f } };

    // Floats just below 1 are 2^-24 apart, about 6e-8, so the observed coefficient is a whole
    // number of such steps: 3804 of them give 0.000226736 at 44100 Hz. At 0 Hz the coefficient is
    // 1 and one silent sample empties the envelope.
    for (const auto& c : cases)
    {
        LevelFollower follower (c.sampleRate);
        EXPECT_NEAR (observedReleaseCoefficient (follower), c.expected, 1.0e-9f) << c.sampleRate << " Hz";
    }
}

TEST (LevelFollower, FallsToOneOverEAfterATenthOfASecondOfSilence)
{
    LevelFollower follower (48000.0f);
    follower.process (1.0f);
    float envelope = 1.0f;

    // 4800 samples at 48000 Hz last 0.1 s, and (1 - 0.000208318)^4800 is about 0.368.
    for (int i = 0; i < 4800; ++i)
        envelope = follower.process (0.0f);

    EXPECT_NEAR (envelope, std::exp (-1.0f), 1.0e-4f);
}

TEST (LevelFollower, InputEqualToTheEnvelopeLeavesItUnchanged)
{
    LevelFollower follower (44100.0f);
    follower.process (0.8f);

    float envelope = 0.0f;

    // Moves the envelope off the literal 0.8, so equality is tested on a value the follower
    // computed itself.
    for (int i = 0; i < 300; ++i)
        envelope = follower.process (0.1f);

    EXPECT_EQ (follower.process (envelope), envelope);
    EXPECT_EQ (follower.process (-envelope), envelope);
}

TEST (LevelFollower, LouderSampleAfterADecayIsTakenAtOnce)
{
    LevelFollower follower (44100.0f);
    follower.process (1.0f);

    for (int i = 0; i < 20000; ++i)
        follower.process (0.0f);

    EXPECT_EQ (follower.process (-0.9f), 0.9f);
}

TEST (LevelFollower, RetimingRestartsFromZeroAndScalesTheFall)
{
    LevelFollower follower (48000.0f);
    EXPECT_NEAR (observedReleaseCoefficient (follower), 0.000208318f, 1.0e-9f);

    // The envelope is still near 0.98 after this, so a plain 0.3 would not show up in the result
    // without a restart.
    for (int i = 0; i < 100; ++i)
        follower.process (0.0f);

    follower.setSampleRate (96000.0f);
    EXPECT_EQ (follower.process (0.3f), 0.3f) << "the envelope restarted from 0";

    follower.setSampleRate (96000.0f);
    EXPECT_NEAR (observedReleaseCoefficient (follower), 0.000104189f, 1.0e-9f);
}

// An infinite sample leaves the envelope infinite and the next step NaN, which no later sample
// would change: the meter would rest for good.
TEST (LevelFollower, AnInfiniteSampleStartsTheEnvelopeAfreshAndItFollowsAgain)
{
    for (const auto hit : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        LevelFollower follower (48000.0f);
        follower.process (0.5f);
        EXPECT_EQ (follower.process (hit), 0.0f);
        // 0.25 lies below the earlier 0.5, so it comes back unchanged only if the old envelope is
        // gone.
        EXPECT_EQ (follower.process (0.25f), 0.25f);
        EXPECT_EQ (follower.process (0.75f), 0.75f);
        EXPECT_LT (follower.process (0.0f), 0.75f);
        EXPECT_GT (follower.process (0.0f), 0.7f);
    }
}
