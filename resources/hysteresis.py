#!/usr/bin/env python3
"""Reference model of the tape hysteresis, in plain Python 3 with numpy.

The tape's magnetisation M follows the magnetic field H through the Jiles-Atherton
equation, whose anhysteretic curve is the Langevin function. Three solvers integrate it
sample by sample: second-order Runge-Kutta (RK2), fourth-order Runge-Kutta (RK4) and a
Newton-Raphson iteration of the trapezoidal rule (NR). The field derivative comes from an
alpha-transform differentiator.

Every value is a Python float (IEEE double), every transcendental call goes to the C
library through the math module, so the script is a sample-exact reference for a double
precision implementation. Run it to print a few numbers of a 100 Hz loop, or import it and
call process().
"""

import math
import sys

import numpy as np


def _divide(numerator, denominator):
    """IEEE division: Python raises on a zero denominator, the model must not."""
    if denominator != 0.0:
        return numerator / denominator
    if numerator == 0.0 or math.isnan(numerator):
        return math.nan
    return math.copysign(math.inf, numerator) * math.copysign(1.0, denominator)


def _sign(x):
    if x > 0.0:
        return 1
    if x < 0.0:
        return -1
    return 0


class Differentiator:
    """Alpha-transform differentiator: y[n] = (1 + alpha)/T (x[n] - x[n-1]) - alpha y[n-1].

    alpha = 1 would be the bilinear transform; 0.8 damps its Nyquist ringing.
    """

    def __init__(self, T, dAlpha=0.8):
        self.T = T
        self.dAlpha = dAlpha
        self.reset()

    def reset(self):
        self.x_n1 = 0.0
        self.y_n1 = 0.0

    def process(self, x):
        y = ((1.0 + self.dAlpha) / self.T) * (x - self.x_n1) - self.dAlpha * self.y_n1
        self.x_n1 = x
        self.y_n1 = y
        return y


class Hysteresis:
    """Jiles-Atherton magnetisation with three solvers; the caller keeps the sample state."""

    def __init__(self):
        self.N_iter = 0
        self.solver = self.NR
        self.setSampleRate(48000.0)
        self.M_s = 1.0
        self.a = 0.25
        self.alpha = 0.0016
        self.k = 0.47875
        self.c = 0.17
        self.magnetisationLimit = 20.0
        self._derive()

        # Sample state: written by the caller after every sample.
        self.M_n1 = 0.0
        self.H_n1 = 0.0
        self.H_d_n1 = 0.0

        # Left behind by the last dMdt for the Newton-Raphson Jacobian.
        self.Q = 0.0
        self.cothQ = 0.0
        self.smallQ = False
        self.M_diff = 0.0
        self.L_prime = 0.0
        self.k1 = 0.0
        self.f1_denom = 0.0
        self.f3 = 0.0

    def _derive(self):
        self.one_minus_c = 1.0 - self.c
        self.alpha_Ms_a = self.alpha * self.M_s / self.a
        self.c_Ms_a = self.c * self.M_s / self.a
        self.alpha_c_Ms_a = self.alpha * self.c * self.M_s / self.a
        self.alpha_c_Ms_a2 = self.alpha_c_Ms_a / self.a
        self.alpha2_c_Ms_a2 = self.alpha_c_Ms_a2 * self.alpha

    def setSampleRate(self, fs):
        self.fs = fs
        self.T = 1.0 / fs
        # Deliberately 1.9, not 2: a slightly longer trapezoidal step.
        self.T_2 = (1.0 / fs) / 1.9

    def setParameters(self, drive, width, sat):
        """drive, width and sat arrive as single-precision numbers and are widened."""
        drive = float(np.float32(drive))
        width = float(np.float32(width))
        sat = float(np.float32(sat))
        self.M_s = 0.5 + 1.5 * (1.0 - sat)
        self.a = self.M_s / (0.01 + 6.0 * drive)
        self.c = math.sqrt(1.0 - width) - 0.01
        self.k = 0.47875
        self.magnetisationLimit = 20.0
        self._derive()

    def setMode(self, mode):
        self.N_iter = 0
        self.solver = self.NR
        if mode == 1:
            self.solver = self.RK4
        elif mode == 2:
            self.N_iter = 4
        elif mode == 3:
            self.N_iter = 8
        else:
            self.solver = self.RK2

    # Langevin function and its derivatives, from the Q, cothQ and smallQ of the last dMdt.
    def _langevin(self):
        if self.smallQ:
            return self.Q / 3.0
        return self.cothQ - 1.0 / self.Q

    def _langevin_deriv(self):
        if self.smallQ:
            return 1.0 / 3.0
        return 1.0 / (self.Q * self.Q) - self.cothQ * self.cothQ + 1.0

    def _langevin_deriv2(self):
        if self.smallQ:
            return -0.13333333333333333 * self.Q
        Q = self.Q
        return 2.0 * self.cothQ * (self.cothQ * self.cothQ - 1.0) - 2.0 / (Q * Q * Q)

    def dMdt(self, M, H, H_d):
        self.Q = (H + self.alpha * M) / self.a
        self.smallQ = -0.001 < self.Q < 0.001
        if not self.smallQ:
            self.cothQ = 1.0 / math.tanh(self.Q)

        self.M_diff = self.M_s * self._langevin() - M

        delta = 1.0 if H_d >= 0.0 else -1.0
        delta_M = 1.0 if _sign(delta) == _sign(self.M_diff) else 0.0

        self.L_prime = self._langevin_deriv()
        self.k1 = self.one_minus_c * delta_M
        self.f1_denom = self.one_minus_c * delta * self.k - self.alpha * self.M_diff
        self.f3 = 1.0 - self.alpha_c_Ms_a * self.L_prime

        irreversible = _divide(self.k1 * self.M_diff, self.f1_denom)
        return _divide((self.c_Ms_a * self.L_prime + irreversible) * H_d, self.f3)

    def RK2(self, H, H_d):
        s1 = self.T * self.dMdt(self.M_n1, self.H_n1, self.H_d_n1)
        s2 = self.T * self.dMdt(self.M_n1 + s1 / 2.0, (H + self.H_n1) / 2.0, (H_d + self.H_d_n1) / 2.0)
        return self.M_n1 + s2

    def RK4(self, H, H_d):
        H_mid = (H + self.H_n1) / 2.0
        H_d_mid = (H_d + self.H_d_n1) / 2.0
        s1 = self.T * self.dMdt(self.M_n1, self.H_n1, self.H_d_n1)
        s2 = self.T * self.dMdt(self.M_n1 + s1 / 2.0, H_mid, H_d_mid)
        s3 = self.T * self.dMdt(self.M_n1 + s2 / 2.0, H_mid, H_d_mid)
        s4 = self.T * self.dMdt(self.M_n1 + s3, H, H_d)
        return self.M_n1 + s1 / 6.0 + s2 / 3.0 + s3 / 3.0 + s4 / 6.0

    def NR(self, H, H_d):
        """Newton's method on M = M_n1 + T_2 (dMdt(M) + dMdt(M_n1)), from M = M_n1."""
        M = self.M_n1
        last_dMdt = self.dMdt(self.M_n1, self.H_n1, self.H_d_n1)

        for _ in range(self.N_iter):
            g = self.dMdt(M, H, H_d)
            L_prime2 = self._langevin_deriv2()
            M_diff2 = self.alpha_Ms_a * self.L_prime - 1.0

            irreversible_p = self.k1 * (_divide(M_diff2, self.f1_denom)
                                        + _divide(self.M_diff * self.alpha * M_diff2,
                                                  self.f1_denom * self.f1_denom))
            dMdt_prime = (_divide((irreversible_p + self.alpha_c_Ms_a2 * L_prime2) * H_d, self.f3)
                          + _divide(self.alpha2_c_Ms_a2 * L_prime2 * g, self.f3))

            step = _divide(M - self.M_n1 - self.T_2 * (g + last_dMdt), 1.0 - self.T_2 * dMdt_prime)
            M = M - step

        return M


def process(field, fs, drive, width, sat, mode=2):
    """Runs one channel of field samples through a fresh model, the way a tape machine does.

    Per sample: the derivative from the differentiator, the solver, and the replacement of
    a NaN result or one beyond the magnetisation limit on either side by 0. A non-finite field or
    derivative clears the sample state and gives 0, so the model recovers at the next
    finite sample. Returns the magnetisation as a float64 array.
    """
    hysteresis = Hysteresis()
    hysteresis.setParameters(drive, width, sat)
    hysteresis.setMode(mode)
    hysteresis.setSampleRate(float(fs))
    differentiator = Differentiator(hysteresis.T, 0.8)

    output = np.zeros(len(field), dtype=np.float64)

    for n, sample in enumerate(field):
        H = float(sample)
        H_d = differentiator.process(H)

        if not (math.isfinite(H) and math.isfinite(H_d)):
            differentiator.reset()
            hysteresis.M_n1 = hysteresis.H_n1 = hysteresis.H_d_n1 = 0.0
            continue

        M = hysteresis.solver(H, H_d)

        if math.isnan(M) or abs(M) > hysteresis.magnetisationLimit:
            M = 0.0

        hysteresis.M_n1 = M
        hysteresis.H_n1 = H
        hysteresis.H_d_n1 = H_d
        output[n] = M

    return output


def _demo():
    fs = 8 * 48000.0
    t = np.arange(int(fs / 100.0) * 3) / fs
    field = 1.5 * np.sin(2.0 * np.pi * 100.0 * t)

    for drive in (0.3, 0.9):
        M = process(field, fs, drive, 0.5, 0.5)
        last_cycle = M[-int(fs / 100.0):]
        print("drive %.1f: M from %+.6f to %+.6f over the last cycle" % (drive, last_cycle.min(), last_cycle.max()))


if __name__ == "__main__":
    _demo()
    sys.exit(0)
