#!/usr/bin/python3
"""Writes tests/dsp/golden/hysteresis_reference.bin from the reference script resources/hysteresis.py.

    /usr/bin/python3 tools/make_hysteresis_golden.py [output file]

The test signal is an exponential sine sweep from 20 Hz to 20 kHz over two seconds, in five
level steps (0.1, 0.5, 2, 5, 1). Each case runs it through one solver at one sample rate and
keeps every stride-th magnetisation sample, so the file stays small. HysteresisReferenceTest
builds the same signal and compares the C++ solvers with the kept samples.

Layout, little-endian: the 8 bytes "CVHYST01", int32 case count, then per case: float64 sample
rate, float32 drive, width and sat, int32 mode, int32 samples run, int32 stride, int32 samples
kept, and that many float64 values (sample 0, stride, 2 stride, ...).
"""

import math
import multiprocessing
import os
import struct
import sys

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "resources"))

import hysteresis  # noqa: E402

DURATION = 2.0
LEVELS = (0.1, 0.5, 2.0, 5.0, 1.0)
SWEEP_START = 20.0
SWEEP_END = 20000.0

# (sample rate, drive, width, sat, stride): the host rate with the settings of machine A at
# 7.5, and the eight-times rate with those of machine E at 30.
RATES = ((48000.0, 0.82, 0.8, 0.7, 4),
         (384000.0, 0.9, 0.3, 0.3, 32))
MODES = (2, 3, 0, 1)  # NR 4 steps, NR 8 steps, RK2, RK4


def test_signal(fs):
    """The sweep; the C++ test evaluates the same expression in the same order."""
    n = int(round(DURATION * fs))
    rate = math.log(SWEEP_END / SWEEP_START)
    signal = np.empty(n, dtype=np.float64)

    for i in range(n):
        t = i / fs
        phase = 2.0 * math.pi * SWEEP_START * DURATION / rate * (math.exp(rate * t / DURATION) - 1.0)
        signal[i] = LEVELS[(i * len(LEVELS)) // n] * math.sin(phase)

    return signal


def run_case(case):
    fs, drive, width, sat, stride, mode = case
    output = hysteresis.process(test_signal(fs), fs, drive, width, sat, mode)
    return case, len(output), output[::stride].copy()


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "tests", "dsp", "golden",
                                                                 "hysteresis_reference.bin")
    cases = [(fs, drive, width, sat, stride, mode) for (fs, drive, width, sat, stride) in RATES for mode in MODES]

    with multiprocessing.Pool(min(len(cases), 8)) as pool:
        results = pool.map(run_case, cases)

    os.makedirs(os.path.dirname(target), exist_ok=True)

    with open(target, "wb") as f:
        f.write(b"CVHYST01")
        f.write(struct.pack("<i", len(results)))

        for (fs, drive, width, sat, stride, mode), numSamples, kept in results:
            f.write(struct.pack("<dfffiiii", fs, drive, width, sat, mode, numSamples, stride, len(kept)))
            f.write(kept.astype("<f8").tobytes())
            print("fs %g mode %d: %d samples, %d kept, |M| up to %.4f"
                  % (fs, mode, numSamples, len(kept), float(np.max(np.abs(kept)))))

    print("wrote", target, os.path.getsize(target), "bytes")


if __name__ == "__main__":
    main()
