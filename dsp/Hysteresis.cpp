#include "dsp/Hysteresis.h"

#include <cmath>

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
        cothQ = 1.0 / std::tanh (Q);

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
