#pragma once

#include <cstdint>

/**
    Magnetic hysteresis of one tape channel: the field H becomes the magnetisation M through
    the Jiles-Atherton equation with a Langevin anhysteretic curve.

    The caller drives it per sample: it forms the field derivative, calls `solver`, and stores
    the sample's M, H and H_d into `M_n1`, `H_n1` and `H_d_n1`. Nothing here clears that state.
    Everything is in double precision; nothing allocates.
*/
class Hysteresis
{
public:
    using Solver = double (Hysteresis::*) (double H, double H_d);

    Hysteresis();

    void setSampleRate (double newSampleRate);
    void setParameters (float drive, float width, float sat);

    /** 1: RK4; 2: NR with 4 steps; 3: NR with 8 steps; anything else: RK2. */
    void setMode (int mode);

    /** The derivative of M for (M, H, H_d); leaves its intermediate values for the NR step. */
    double dMdt (double M, double H, double H_d);

    double RK2 (double H, double H_d);
    double RK4 (double H, double H_d);
    double NR (double H, double H_d);

    /** True when both instances run NR with the same number of steps, so that NRPair can stand
        in for their two solver calls. */
    static bool canSolveAsPair (const Hysteresis& first, const Hysteresis& second);

    /** NR of both instances for one sample each, with the results and kept values that the two
        NR calls would give, bit for bit: the same operations in the same order, done side by
        side so that the two channels' dependency chains overlap instead of following each other.
        Requires canSolveAsPair. */
    static void NRPair (Hysteresis& first, Hysteresis& second, double H0, double H_d0, double H1, double H_d1,
                        double& M0, double& M1);

private:
    friend class HysteresisInspector;

    std::int32_t N_iter = 0;

public:
    Solver solver = &Hysteresis::NR;

private:
    double fs = 48000.0;

public:
    double T = 1.0 / 48000.0;

private:
    // The trapezoidal step is T/1.9 rather than T/2 on purpose.
    double T_2 = (1.0 / 48000.0) / 1.9;

    double M_s = 1.0;
    double a = 0.25;
    double alpha = 0.0016;
    double k = 0.47875;
    double c = 0.17;

public:
    double magnetisationLimit = 20.0;

private:
    // Products of the parameters, refreshed by setParameters so the solvers only multiply.
    double oneMinusC = 0.0;         // 1 - c
    double alphaMsOverA = 0.0;      // alpha M_s / a
    double cMsOverA = 0.0;          // c M_s / a
    double alphaCMsOverA = 0.0;     // alpha c M_s / a
    double alphaCMsOverASq = 0.0;   // alpha c M_s / a^2
    double alphaSqCMsOverASq = 0.0; // alpha^2 c M_s / a^2

public:
    double M_n1 = 0.0;
    double H_n1 = 0.0;
    double H_d_n1 = 0.0;

private:
    // Left by the last dMdt; the NR Jacobian reads them instead of evaluating Langevin again.
    double Q = 0.0;
    double M_diff = 0.0;
    double L_prime = 0.0;
    double k1 = 0.0;
    double f1_denom = 0.0;
    double f3 = 0.0;
    double cothQ = 0.0;
    bool smallQ = false;

    struct Pair;

    void updateProducts();

    double langevin() const;
    double langevin_deriv() const;
    double langevin_deriv2() const;
};
