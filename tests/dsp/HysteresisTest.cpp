/*
 * Checks the hysteresis model's slope function dMdt, its choice of solver and its derived
 * parameters against values worked out in the tests. dMdt leaves its intermediate results in the
 * instance, and a HysteresisInspector made beforehand reads them afterwards, so each check
 * concerns the latest call. M_n1, H_n1 and H_d_n1 carry the previous sample; the tests write them
 * by hand, and setting parameters or the sample rate must leave them alone.
 */
#include "dsp/Hysteresis.h"
#include "tests/support/TapeTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The instance holds a pointer to one of its own member functions, so h appears twice: to read the
// pointer and as the object it runs on.
double callSolver (Hysteresis& h, double H, double H_d) { return (h.*h.solver) (H, H_d); }

// The Langevin function and its derivative written from the hyperbolic functions directly,
// not through the coth form the model uses.
double langevinReference (double Q) { return std::cosh (Q) / std::sinh (Q) - 1.0 / Q; }
// The two terms nearly cancel for small Q: at 0.001 both are near 1e6 and their difference is near
// 1/3. Zero would divide by zero, so the caller uses the constant 1/3 below 0.001.
double langevinDerivReference (double Q) { return 1.0 / (Q * Q) - 1.0 / (std::sinh (Q) * std::sinh (Q)); }
} // namespace

TEST (Hysteresis, NewInstanceReturnsItsPreviousMagnetisationUntilAModeIsSet)
{
    Hysteresis h;
    EXPECT_EQ (callSolver (h, 0.7, 1200.0), 0.0);

    h.M_n1 = 0.3;
    h.H_n1 = 0.2;
    h.H_d_n1 = -50.0;
    EXPECT_EQ (callSolver (h, -1.5, 3.0e4), 0.3);

    // The same call follows with the same stored sample, so a different result can only come from
    // the solver just chosen.
    h.setMode (2);
    EXPECT_NE (callSolver (h, -1.5, 3.0e4), 0.3);
}

TEST (Hysteresis, ModeSelectsSolverAndNewtonSteps)
{
    struct Case
    {
        // -100 means that no earlier mode is set.
        int firstMode;
        int mode;
        Hysteresis::Solver solver;
        int steps;
    };

    // Modes outside 0 to 3 fall back to RK2. Rows with a first mode check that nothing of it
    // remains: going from 3 to 1 has to bring the step count from 8 back to 0.
    const Case cases[] = {
        { -100, 0, &Hysteresis::RK2, 0 },
        { -100, 4, &Hysteresis::RK2, 0 },
        { -100, -1, &Hysteresis::RK2, 0 },
        { 3, 1, &Hysteresis::RK4, 0 },
        { 0, 2, &Hysteresis::NR, 4 },
        { 0, 3, &Hysteresis::NR, 8 },
        { 3, 2, &Hysteresis::NR, 4 },
    };

    for (const auto& c : cases)
    {
        Hysteresis h;

        if (c.firstMode != -100)
            h.setMode (c.firstMode);

        h.setMode (c.mode);
        EXPECT_TRUE (h.solver == c.solver) << "mode " << c.mode;
        EXPECT_EQ (HysteresisInspector (h).N_iter(), c.steps) << "mode " << c.mode;
    }
}

TEST (Hysteresis, ZeroArgumentTakesTheSmallBranchWithoutDividingByZero)
{
    Hysteresis h;
    const HysteresisInspector in (h);

    EXPECT_EQ (h.dMdt (0.0, 0.0, 0.0), 0.0);
    EXPECT_TRUE (in.smallQ());
    EXPECT_EQ (in.Q(), 0.0);
    EXPECT_EQ (in.L_prime(), 1.0 / 3.0);
    EXPECT_EQ (in.M_diff(), 0.0);

    // Rising field, no anhysteretic offset: the reversible part alone, with L' = 1/3,
    // c M_s / a = 0.68 and alpha c M_s / a = 0.001088 for the defaults.
    const auto expected = 0.68 / 3.0 * 1000.0 / (1.0 - 0.001088 / 3.0);
    // In numbers, 0.68 / 3 * 1000 is 226.67, and dividing by 0.999637 gives about 226.75.
    EXPECT_NEAR (h.dMdt (0.0, 0.0, 1000.0), expected, 1e-12 * expected);
    EXPECT_TRUE (std::isfinite (in.f1_denom()));
}

TEST (Hysteresis, SmallBranchBoundsAreOpen)
{
    // With M = 0 and a = 0.25, Q = 4 H: H = 0.00025 gives Q = 0.001 exactly.
    struct Case
    {
        double H;
        bool small;
    };

    // nextafter moves H by a single double towards zero, the smallest change that can bring Q
    // inside the bound.
    const Case cases[] = {
        { 0.00025, false },
        { -0.00025, false },
        { std::nextafter (0.00025, 0.0), true },
        { std::nextafter (-0.00025, 0.0), true },
    };

    for (const auto& c : cases)
    {
        Hysteresis h;
        const HysteresisInspector in (h);
        h.dMdt (0.0, c.H, 1.0);

        // Confirms that the first two rows really land on 0.001; if rounding moved Q, they would
        // no longer test the bound itself.
        EXPECT_EQ (std::abs (in.Q()) == 0.001, ! c.small) << c.H;
        EXPECT_EQ (in.smallQ(), c.small) << c.H;

        if (c.small)
        {
            EXPECT_EQ (in.L_prime(), 1.0 / 3.0);
        }
        else
        {
            // The solver's vector tanh is within a few ulp of libm's.
            EXPECT_NEAR (in.cothQ(), 1.0 / std::tanh (in.Q()), 1.0e-14 * std::abs (in.cothQ()));
            // Compared exactly, so the order of operations matters: an algebraically equal form
            // could differ in the last bit.
            EXPECT_EQ (in.L_prime(), 1.0 / (in.Q() * in.Q()) - in.cothQ() * in.cothQ() + 1.0);
        }
    }
}

TEST (Hysteresis, IrreversiblePartOnlyWhenFieldDirectionMatchesOffset)
{
    // M_diff > 0 for (M 0, H 1), < 0 for (M 0, H -1) and for (M 0.5, H 0), 0 for (M 0, H 0).
    struct Case
    {
        double M, H, H_d;
        bool irreversible;
        double delta;
    };

    // The irreversible part needs M_diff and delta to have the same sign. For M 0.5, H 0, Q is
    // 0.0016 * 0.5 / 0.25 = 0.0032 and L about 0.00107, so M_diff is about -0.499 and only a
    // falling field matches it.
    const Case cases[] = {
        { 0.0, 1.0, 500.0, true, 1.0 },
        { 0.0, 1.0, 0.0, true, 1.0 }, // a field that stands still counts as rising
        { 0.0, 1.0, -500.0, false, -1.0 },
        { 0.0, -1.0, -500.0, true, -1.0 },
        { 0.0, -1.0, 500.0, false, 1.0 },
        { 0.0, -1.0, 0.0, false, 1.0 },
        { 0.5, 0.0, -500.0, true, -1.0 },
        { 0.0, 0.0, 500.0, false, 1.0 },
        { 0.0, 0.0, -500.0, false, -1.0 },
    };

    for (const auto& c : cases)
    {
        Hysteresis h;
        const HysteresisInspector in (h);
        const auto result = h.dMdt (c.M, c.H, c.H_d);

        // A new instance's defaults, repeated here so that the expected slope does not rest on the
        // model's own fields. A changed default has to be changed here too.
        const double M_s = 1.0, a = 0.25, alpha = 0.0016, k = 0.47875, cRev = 0.17;
        const auto Q = (c.H + alpha * c.M) / a;
        const auto L = std::abs (Q) < 0.001 ? Q / 3.0 : langevinReference (Q);
        const auto Lp = std::abs (Q) < 0.001 ? 1.0 / 3.0 : langevinDerivReference (Q);
        const auto M_diff = M_s * L - c.M;
        const auto reversible = cRev * M_s / a * Lp;
        const auto irreversible = c.irreversible ? (1.0 - cRev) * M_diff / ((1.0 - cRev) * c.delta * k - alpha * M_diff) : 0.0;
        // For the first row Q is 4 and L about 0.7507; the irreversible part is about 1.573 and
        // the reversible 0.0416, so a field slope of 500 gives about 807.
        const auto expected = (reversible + irreversible) * c.H_d / (1.0 - alpha * cRev * M_s / a * Lp);

        // Where H_d is 0 the expected slope is 0 too, and the tolerance shrinks to 1e-300.
        EXPECT_NEAR (result, expected, 1e-9 * std::abs (expected) + 1e-300) << c.M << " " << c.H << " " << c.H_d;
        EXPECT_EQ (in.k1(), c.irreversible ? 1.0 - cRev : 0.0) << c.M << " " << c.H << " " << c.H_d;
        EXPECT_DOUBLE_EQ (in.f1_denom(), (1.0 - cRev) * c.delta * k - alpha * in.M_diff());
    }
}

TEST (Hysteresis, DefaultProductsAndParameterExamples)
{
    Hysteresis h;
    const HysteresisInspector in (h);

    EXPECT_DOUBLE_EQ (in.oneMinusC(), 0.83);
    EXPECT_DOUBLE_EQ (in.alphaMsOverA(), 0.0064);
    EXPECT_DOUBLE_EQ (in.cMsOverA(), 0.68);
    EXPECT_DOUBLE_EQ (in.alphaCMsOverA(), 0.001088);
    EXPECT_DOUBLE_EQ (in.alphaCMsOverASq(), 0.004352);
    EXPECT_DOUBLE_EQ (in.alphaSqCMsOverASq(), 0.0000069632);

    struct Case
    {
        float drive, width, sat;
        double M_s, a, c, tolerance;
    };

    // Both rows fit M_s = 0.5 + 1.5 (1 - sat), a = M_s / (0.01 + 6 drive) and c = sqrt (1 - width)
    // - 0.01. The first gives 0.95, 0.95 / 4.93 and 0.447214 - 0.01; its looser tolerance covers
    // the six-digit values.
    const Case cases[] = {
        { 0.82f, 0.8f, 0.7f, 0.95, 0.192698, 0.437214, 1e-6 },
        { 0.5f, 0.5f, 0.5f, 1.25, 1.25 / 3.01, std::sqrt (0.5) - 0.01, 1e-15 },
    };

    for (const auto& c : cases)
    {
        // Set before the parameters change and checked after it, since a control moved during
        // playback must not disturb the running state.
        h.M_n1 = 0.25;
        h.H_n1 = -0.5;
        h.H_d_n1 = 40.0;
        h.setParameters (c.drive, c.width, c.sat);

        EXPECT_NEAR (in.M_s(), c.M_s, c.tolerance);
        EXPECT_NEAR (in.a(), c.a, c.tolerance);
        EXPECT_NEAR (in.c(), c.c, c.tolerance);
        EXPECT_EQ (in.alpha(), 0.0016);
        EXPECT_EQ (in.k(), 0.47875);
        EXPECT_EQ (h.magnetisationLimit, 20.0);
        EXPECT_DOUBLE_EQ (in.cMsOverA(), in.c() * in.M_s() / in.a());
        EXPECT_DOUBLE_EQ (in.alphaSqCMsOverASq(), 0.0016 * 0.0016 * in.c() * in.M_s() / (in.a() * in.a()));
        EXPECT_EQ (h.M_n1, 0.25);
        EXPECT_EQ (h.H_n1, -0.5);
        EXPECT_EQ (h.H_d_n1, 40.0);
    }
}

TEST (Hysteresis, SampleRateSetsBothSteps)
{
    Hysteresis h;
    const HysteresisInspector in (h);
    EXPECT_EQ (h.T, 1.0 / 48000.0);
    // The divisor is 1.9, not 2, so T_2 is slightly more than half a step.
    EXPECT_EQ (in.T_2(), (1.0 / 48000.0) / 1.9);

    h.M_n1 = 0.125;
    h.setSampleRate (352800.0);
    EXPECT_EQ (in.fs(), 352800.0);
    EXPECT_EQ (h.T, 1.0 / 352800.0);
    EXPECT_EQ (in.T_2(), h.T / 1.9);
    EXPECT_EQ (h.M_n1, 0.125);
}
