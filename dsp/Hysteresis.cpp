#include "dsp/Hysteresis.h"

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>
 #define CORVALIN_HYSTERESIS_LANES 1
 #if CORVALIN_USE_SLEEF
  #include <sleef.h>
 #endif
#endif

namespace
{
#if CORVALIN_HYSTERESIS_LANES && CORVALIN_USE_SLEEF
/** tanh of both lanes in one call. SLEEF's SSE2 function within 3.5 ulp: the same code, and so
    the same bits, on every x86-64, and about a third less latency than libm's tanh, which the
    solver's chain waits for (SLEEF's 1-ulp SSE2 tanh is no faster than libm's). */
inline __m128d tanhOfLanes (__m128d x) { return Sleef_tanhd2_u35sse2 (x); }

/** One lane of the same function, so that a channel solved alone gets the bits the pair gives it. */
inline double tanhOf (double x) { return _mm_cvtsd_f64 (tanhOfLanes (_mm_set1_pd (x))); }
#elif CORVALIN_HYSTERESIS_LANES
// Builds without SLEEF (the Windows cross-build) keep libm's tanh, one lane at a time.
inline __m128d tanhOfLanes (__m128d x)
{
    return _mm_set_pd (std::tanh (_mm_cvtsd_f64 (_mm_unpackhi_pd (x, x))), std::tanh (_mm_cvtsd_f64 (x)));
}

inline double tanhOf (double x) { return std::tanh (x); }
#else
inline double tanhOf (double x) { return std::tanh (x); }
#endif
} // namespace

Hysteresis::Hysteresis()
{
    updateProducts();
}

void Hysteresis::setSampleRate (double newSampleRate)
{
    fs = newSampleRate;
    T = 1.0 / fs;
    T_2 = (1.0 / fs) / 1.9;
}

void Hysteresis::setParameters (float drive, float width, float sat)
{
    const auto driveD = (double) drive;
    const auto widthD = (double) width;
    const auto satD = (double) sat;

    M_s = 0.5 + 1.5 * (1.0 - satD);
    a = M_s / (0.01 + 6.0 * driveD);
    c = std::sqrt (1.0 - widthD) - 0.01;
    k = 0.47875;
    magnetisationLimit = 20.0;

    updateProducts();
}

void Hysteresis::setMode (int mode)
{
    N_iter = 0;
    solver = &Hysteresis::NR;

    switch (mode)
    {
        case 1:  solver = &Hysteresis::RK4; break;
        case 2:  N_iter = 4; break;
        case 3:  N_iter = 8; break;
        default: solver = &Hysteresis::RK2; break;
    }
}

void Hysteresis::updateProducts()
{
    oneMinusC = 1.0 - c;
    alphaMsOverA = alpha * M_s / a;
    cMsOverA = c * M_s / a;
    alphaCMsOverA = alpha * c * M_s / a;
    alphaCMsOverASq = alphaCMsOverA / a;
    alphaSqCMsOverASq = alphaCMsOverASq * alpha;
}

// The small-argument branch keeps Q = 0 free of divisions by zero; its bound 0.001 is open.
double Hysteresis::langevin() const
{
    return smallQ ? Q / 3.0 : cothQ - 1.0 / Q;
}

double Hysteresis::langevin_deriv() const
{
    return smallQ ? 1.0 / 3.0 : 1.0 / (Q * Q) - cothQ * cothQ + 1.0;
}

double Hysteresis::langevin_deriv2() const
{
    return smallQ ? -0.13333333333333333 * Q : 2.0 * cothQ * (cothQ * cothQ - 1.0) - 2.0 / (Q * Q * Q);
}

double Hysteresis::dMdt (double M, double H, double H_d)
{
    Q = (H + alpha * M) / a;
    smallQ = -0.001 < Q && Q < 0.001;

    // The one transcendental call per evaluation, skipped where its value is not needed.
    if (! smallQ)
        cothQ = 1.0 / tanhOf (Q);

    M_diff = M_s * langevin() - M;

    // A field that stands still counts as rising.
    const auto delta = H_d >= 0.0 ? 1.0 : -1.0;
    const auto delta_M = ((delta > 0.0 && M_diff > 0.0) || (delta < 0.0 && M_diff < 0.0)) ? 1.0 : 0.0;

    L_prime = langevin_deriv();
    k1 = oneMinusC * delta_M;
    f1_denom = oneMinusC * delta * k - alpha * M_diff;
    f3 = 1.0 - alphaCMsOverA * L_prime;

    return (cMsOverA * L_prime + k1 * M_diff / f1_denom) * H_d / f3;
}

double Hysteresis::RK2 (double H, double H_d)
{
    const auto s1 = T * dMdt (M_n1, H_n1, H_d_n1);
    const auto s2 = T * dMdt (M_n1 + s1 / 2.0, (H + H_n1) / 2.0, (H_d + H_d_n1) / 2.0);
    return M_n1 + s2;
}

double Hysteresis::RK4 (double H, double H_d)
{
    const auto H_mid = (H + H_n1) / 2.0;
    const auto H_d_mid = (H_d + H_d_n1) / 2.0;

    const auto s1 = T * dMdt (M_n1, H_n1, H_d_n1);
    const auto s2 = T * dMdt (M_n1 + s1 / 2.0, H_mid, H_d_mid);
    const auto s3 = T * dMdt (M_n1 + s2 / 2.0, H_mid, H_d_mid);
    const auto s4 = T * dMdt (M_n1 + s3, H, H_d);

    return M_n1 + s1 / 6.0 + s2 / 3.0 + s3 / 3.0 + s4 / 6.0;
}

double Hysteresis::NR (double H, double H_d)
{
    auto M = M_n1;
    const auto last_dMdt = dMdt (M_n1, H_n1, H_d_n1);

    for (std::int32_t n = 0; n < N_iter; ++n)
    {
        const auto g = dMdt (M, H, H_d);
        const auto L_prime2 = langevin_deriv2();
        const auto M_diff2 = alphaMsOverA * L_prime - 1.0;

        const auto dMdt_prime = (k1 * (M_diff2 / f1_denom + M_diff * alpha * M_diff2 / (f1_denom * f1_denom))
                                 + alphaCMsOverASq * L_prime2)
                                    * H_d / f3
                                + alphaSqCMsOverASq * L_prime2 * g / f3;

        M = M - (M - M_n1 - T_2 * (g + last_dMdt)) / (1.0 - T_2 * dMdt_prime);
    }

    return M;
}

bool Hysteresis::canSolveAsPair (const Hysteresis& first, const Hysteresis& second)
{
    return first.solver == &Hysteresis::NR && second.solver == &Hysteresis::NR && first.N_iter == second.N_iter;
}

#if CORVALIN_HYSTERESIS_LANES

namespace
{
/** Two doubles: lane 0 belongs to the first instance, lane 1 to the second.

    Every packed operation below is the scalar operation of dMdt or NR on each lane, in the
    scalar code's order. Packed IEEE arithmetic rounds exactly as scalar arithmetic does, so each
    lane gets the scalar result bit for bit; only the two chains now run side by side.
*/
struct Lanes
{
    Lanes() = default;
    explicit Lanes (__m128d v) : value (v) {}
    Lanes (double lane0, double lane1) : value (_mm_set_pd (lane1, lane0)) {}

    static Lanes both (double x) { return Lanes (_mm_set1_pd (x)); }

    double lane0() const { return _mm_cvtsd_f64 (value); }
    double lane1() const { return _mm_cvtsd_f64 (_mm_unpackhi_pd (value, value)); }

    __m128d value = _mm_setzero_pd();
};

inline Lanes operator+ (Lanes x, Lanes y) { return Lanes (_mm_add_pd (x.value, y.value)); }
inline Lanes operator- (Lanes x, Lanes y) { return Lanes (_mm_sub_pd (x.value, y.value)); }
inline Lanes operator* (Lanes x, Lanes y) { return Lanes (_mm_mul_pd (x.value, y.value)); }
inline Lanes operator/ (Lanes x, Lanes y) { return Lanes (_mm_div_pd (x.value, y.value)); }
inline Lanes operator& (Lanes x, Lanes y) { return Lanes (_mm_and_pd (x.value, y.value)); }
inline Lanes operator| (Lanes x, Lanes y) { return Lanes (_mm_or_pd (x.value, y.value)); }
inline Lanes andNot (Lanes mask, Lanes y) { return Lanes (_mm_andnot_pd (mask.value, y.value)); }
inline Lanes lessThan (Lanes x, Lanes y) { return Lanes (_mm_cmplt_pd (x.value, y.value)); }
inline Lanes greaterThan (Lanes x, Lanes y) { return Lanes (_mm_cmpgt_pd (x.value, y.value)); }
inline Lanes atLeast (Lanes x, Lanes y) { return Lanes (_mm_cmpge_pd (x.value, y.value)); }

/** Per lane: ifTrue where the mask is set, else ifFalse. */
inline Lanes select (Lanes mask, Lanes ifTrue, Lanes ifFalse) { return (mask & ifTrue) | andNot (mask, ifFalse); }

inline Lanes both (double x) { return Lanes::both (x); }
} // namespace

/** The two instances' parameters, and the values that dMdt keeps, in two lanes. */
struct Hysteresis::Pair
{
    Pair (const Hysteresis& h0, const Hysteresis& h1)
        : T_2 (h0.T_2, h1.T_2),
          M_s (h0.M_s, h1.M_s),
          a (h0.a, h1.a),
          alpha (h0.alpha, h1.alpha),
          k (h0.k, h1.k),
          oneMinusC (h0.oneMinusC, h1.oneMinusC),
          alphaMsOverA (h0.alphaMsOverA, h1.alphaMsOverA),
          cMsOverA (h0.cMsOverA, h1.cMsOverA),
          alphaCMsOverA (h0.alphaCMsOverA, h1.alphaCMsOverA),
          alphaCMsOverASq (h0.alphaCMsOverASq, h1.alphaCMsOverASq),
          alphaSqCMsOverASq (h0.alphaSqCMsOverASq, h1.alphaSqCMsOverASq),
          k1Same (oneMinusC * both (1.0)),
          k1Opposite (oneMinusC * both (0.0)),
          cothQ (h0.cothQ, h1.cothQ)
    {
    }

    /** dMdt on both lanes. */
    Lanes dMdt (Lanes M, Lanes H, Lanes H_d)
    {
        Q = (H + alpha * M) / a;
        smallQ = lessThan (both (-0.001), Q) & lessThan (Q, both (0.001));

        // Both lanes' tanh in one call; a lane on the small branch keeps its previous cothQ, as dMdt does.
        const Lanes tanhQ (tanhOfLanes (Q.value));
        anySmall = _mm_movemask_pd (smallQ.value) != 0;

        // The small branch is rare: without it the selects, which lie on the solver's dependency
        // chain, would only pass their second value through.
        Lanes langevin;

        if (anySmall)
        {
            cothQ = select (smallQ, cothQ, both (1.0) / tanhQ);
            langevin = select (smallQ, Q / both (3.0), cothQ - both (1.0) / Q);
            L_prime = select (smallQ, both (1.0 / 3.0), both (1.0) / (Q * Q) - cothQ * cothQ + both (1.0));
        }
        else
        {
            cothQ = both (1.0) / tanhQ;
            langevin = cothQ - both (1.0) / Q;
            L_prime = both (1.0) / (Q * Q) - cothQ * cothQ + both (1.0);
        }

        M_diff = M_s * langevin - M;

        // delta is +1 where the field rises (or stands still), -1 where it falls.
        const auto rising = atLeast (H_d, both (0.0));
        const auto delta = select (rising, both (1.0), both (-1.0));
        const auto sameSign = (rising & greaterThan (M_diff, both (0.0))) | andNot (rising, lessThan (M_diff, both (0.0)));

        // k1 is oneMinusC times a delta_M of exactly 1 or 0, so both of its possible products with
        // M_diff can be formed while the sign test is still running, and one picked afterwards.
        k1 = select (sameSign, k1Same, k1Opposite);
        const auto k1TimesM_diff = select (sameSign, k1Same * M_diff, k1Opposite * M_diff);
        f1_denom = oneMinusC * delta * k - alpha * M_diff;
        f3 = both (1.0) - alphaCMsOverA * L_prime;

        return (cMsOverA * L_prime + k1TimesM_diff / f1_denom) * H_d / f3;
    }

    Lanes langevin_deriv2() const
    {
        if (! anySmall)
            return both (2.0) * cothQ * (cothQ * cothQ - both (1.0)) - both (2.0) / (Q * Q * Q);

        return select (smallQ, both (-0.13333333333333333) * Q,
                       both (2.0) * cothQ * (cothQ * cothQ - both (1.0)) - both (2.0) / (Q * Q * Q));
    }

    /** Leaves the last evaluation's values in the instances, as their own dMdt would. */
    void keep (Hysteresis& h0, Hysteresis& h1) const
    {
        const auto smallLanes = _mm_movemask_pd (smallQ.value);
        h0.Q = Q.lane0();
        h1.Q = Q.lane1();
        h0.M_diff = M_diff.lane0();
        h1.M_diff = M_diff.lane1();
        h0.L_prime = L_prime.lane0();
        h1.L_prime = L_prime.lane1();
        h0.k1 = k1.lane0();
        h1.k1 = k1.lane1();
        h0.f1_denom = f1_denom.lane0();
        h1.f1_denom = f1_denom.lane1();
        h0.f3 = f3.lane0();
        h1.f3 = f3.lane1();
        h0.cothQ = cothQ.lane0();
        h1.cothQ = cothQ.lane1();
        h0.smallQ = (smallLanes & 1) != 0;
        h1.smallQ = (smallLanes & 2) != 0;
    }

    const Lanes T_2, M_s, a, alpha, k, oneMinusC;
    const Lanes alphaMsOverA, cMsOverA, alphaCMsOverA, alphaCMsOverASq, alphaSqCMsOverASq;
    const Lanes k1Same, k1Opposite; // k1 where delta_M is 1, and where it is 0
    Lanes cothQ, Q, smallQ, M_diff, L_prime, k1, f1_denom, f3;
    bool anySmall = false;
};

void Hysteresis::NRPair (Hysteresis& first, Hysteresis& second, double H0, double H_d0, double H1, double H_d1,
                         double& M0, double& M1)
{
    Pair pair (first, second);

    const Lanes H (H0, H1);
    const Lanes H_d (H_d0, H_d1);
    const Lanes M_n1 (first.M_n1, second.M_n1);

    auto M = M_n1;
    const auto last_dMdt = pair.dMdt (M_n1, Lanes (first.H_n1, second.H_n1), Lanes (first.H_d_n1, second.H_d_n1));

    for (std::int32_t n = 0; n < first.N_iter; ++n)
    {
        const auto g = pair.dMdt (M, H, H_d);
        const auto L_prime2 = pair.langevin_deriv2();
        const auto M_diff2 = pair.alphaMsOverA * pair.L_prime - both (1.0);

        const auto dMdt_prime = (pair.k1 * (M_diff2 / pair.f1_denom
                                            + pair.M_diff * pair.alpha * M_diff2 / (pair.f1_denom * pair.f1_denom))
                                 + pair.alphaCMsOverASq * L_prime2)
                                    * H_d / pair.f3
                                + pair.alphaSqCMsOverASq * L_prime2 * g / pair.f3;

        M = M - (M - M_n1 - pair.T_2 * (g + last_dMdt)) / (both (1.0) - pair.T_2 * dMdt_prime);
    }

    pair.keep (first, second);
    M0 = M.lane0();
    M1 = M.lane1();
}

#else

void Hysteresis::NRPair (Hysteresis& first, Hysteresis& second, double H0, double H_d0, double H1, double H_d1,
                         double& M0, double& M1)
{
    M0 = first.NR (H0, H_d0);
    M1 = second.NR (H1, H_d1);
}

#endif
