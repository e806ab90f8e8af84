// NRPair stands in for two NR calls in the tape models' stereo loop. It must give what those two
// calls give, bit for bit, and leave the same values in both instances, on every branch of dMdt.

#include "dsp/Hysteresis.h"
#include "tests/support/TapeTestAccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

void expectSameKeptValues (const Hysteresis& expected, const Hysteresis& actual, int sample)
{
    const HysteresisInspector e (expected), a (actual);
    EXPECT_TRUE (sameBits (e.Q(), a.Q())) << "sample " << sample;
    EXPECT_TRUE (sameBits (e.M_diff(), a.M_diff())) << "sample " << sample;
    EXPECT_TRUE (sameBits (e.L_prime(), a.L_prime())) << "sample " << sample;
    EXPECT_TRUE (sameBits (e.k1(), a.k1())) << "sample " << sample;
    EXPECT_TRUE (sameBits (e.f1_denom(), a.f1_denom())) << "sample " << sample;
    EXPECT_TRUE (sameBits (e.f3(), a.f3())) << "sample " << sample;
    EXPECT_TRUE (sameBits (e.cothQ(), a.cothQ())) << "sample " << sample;
    EXPECT_EQ (e.smallQ(), a.smallQ()) << "sample " << sample;
}

/** Drives a pair through NRPair and a copy of it through NR, with fields that cross the small
    branch, both field directions and results of both signs. The second channel's fields near zero
    come secondOffset samples after the first's, so with an offset one lane can take the small
    branch while the other does not. */
void expectPairMatchesNR (int mode, float drive0, float drive1, int secondOffset)
{
    Hysteresis reference[2], paired[2];
    const float drives[] = { drive0, drive1 };

    for (int c = 0; c < 2; ++c)
    {
        for (auto* h : { &reference[c], &paired[c] })
        {
            h->setParameters (drives[c], 0.4f + 0.3f * (float) c, 0.3f);

            if (mode >= 0)
                h->setMode (mode);

            h->setSampleRate (c == 0 ? 96000.0 : 384000.0);
        }
    }

    ASSERT_TRUE (Hysteresis::canSolveAsPair (paired[0], paired[1]));

    int smallBranchSeen = 0;
    std::mt19937 random (11);
    std::uniform_real_distribution<double> field (-2.5, 2.5);

    for (int i = 0; i < 4000; ++i)
    {
        double H[2], H_d[2];

        for (int c = 0; c < 2; ++c)
        {
            // Every tenth sample sits at or next to zero, on the small branch or at its bounds.
            const auto j = i + 20 - c * secondOffset;
            H[c] = j % 10 == 0 ? (j % 20 == 0 ? 0.0 : 1.0e-5 * field (random)) : field (random);
            H_d[c] = i % 7 == 0 ? 0.0 : 5.0e4 * field (random);
        }

        double expected[2];

        for (int c = 0; c < 2; ++c)
            expected[c] = reference[c].NR (H[c], H_d[c]);

        double actual[2];
        Hysteresis::NRPair (paired[0], paired[1], H[0], H_d[0], H[1], H_d[1], actual[0], actual[1]);

        for (int c = 0; c < 2; ++c)
        {
            ASSERT_TRUE (sameBits (expected[c], actual[c])) << "sample " << i << ", channel " << c << ": "
                                                            << expected[c] << " and " << actual[c];
            expectSameKeptValues (reference[c], paired[c], i);
            smallBranchSeen += HysteresisInspector (reference[c]).smallQ() ? 1 : 0;

            for (auto* h : { &reference[c], &paired[c] })
            {
                h->M_n1 = expected[c];
                h->H_n1 = H[c];
                h->H_d_n1 = H_d[c];
            }
        }
    }

    EXPECT_GT (smallBranchSeen, 0);
}
} // namespace

TEST (HysteresisPair, GivesTheResultsAndKeptValuesOfTwoNRCalls)
{
    struct Case
    {
        int mode; // -1: as constructed, no mode set
        float drive0, drive1;
        int secondOffset;
    };

    const Case cases[] = { { 2, 0.3f, 0.9f, 0 }, { 3, 0.5f, 0.2f, 0 }, { -1, 0.6f, 0.6f, 0 }, { 2, 0.3f, 0.9f, 5 },
                           { 3, 0.5f, 0.2f, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", offset " << c.secondOffset);
        expectPairMatchesNR (c.mode, c.drive0, c.drive1, c.secondOffset);
    }
}

TEST (HysteresisPair, OnlyInstancesOnNRWithEqualStepsArePaired)
{
    Hysteresis nr4, nr8, rk2, rk4, fresh;
    nr4.setMode (2);
    nr8.setMode (3);
    rk2.setMode (0);
    rk4.setMode (1);

    EXPECT_TRUE (Hysteresis::canSolveAsPair (nr4, nr4));
    EXPECT_TRUE (Hysteresis::canSolveAsPair (fresh, fresh));
    EXPECT_FALSE (Hysteresis::canSolveAsPair (nr4, nr8));
    EXPECT_FALSE (Hysteresis::canSolveAsPair (nr4, rk2));
    EXPECT_FALSE (Hysteresis::canSolveAsPair (rk4, nr4));
    EXPECT_FALSE (Hysteresis::canSolveAsPair (fresh, nr4));
}
