#!/usr/bin/python3
"""Draws docs/tape-stage.png from the built code.

    cmake --build build --target corvalin-tape-plot
    /usr/bin/python3 tools/plot_tape_stage.py [build/tools/corvalin-tape-plot] [docs/tape-stage.png]

Runs the measuring tool into a temporary folder and plots its CSV files with matplotlib
(Debian: python3-matplotlib): the twelve machines' responses and the hysteresis loops.
"""

import csv
import os
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MACHINES = "ABCDEF"


def read_columns(path):
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], rows[1:]
    return {name: [row[i] for row in body] for i, name in enumerate(header)}


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "tools", "corvalin-tape-plot")
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "docs", "tape-stage.png")

    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([tool, folder], check=True)
        responses = read_columns(os.path.join(folder, "responses.csv"))
        loops = read_columns(os.path.join(folder, "loops.csv"))

    figure, (left, right) = plt.subplots(1, 2, figsize=(13, 5.2), gridspec_kw={"width_ratios": [1.7, 1]})

    frequencies = [float(f) for f in responses["frequency"]]
    colours = plt.get_cmap("tab10")

    for index in range(12):
        machine_type, speed = index % 6, index // 6
        gains = [float(g) for g in responses["machine%d" % index]]
        left.semilogx(frequencies, gains, color=colours(machine_type), linestyle="-" if speed == 0 else "--",
                      label="%s, speed %d" % (MACHINES[machine_type], speed))

    left.set_title("Tape machines: gain of the fundamental at -20 dBFS, 48 kHz, oversampling off")
    left.set_xlabel("frequency (Hz)")
    left.set_ylabel("gain (dB)")
    left.set_xlim(20, 20000)
    left.grid(True, which="both", alpha=0.3)
    left.legend(ncol=2, fontsize=8, loc="lower center")

    drives = sorted(set(loops["drive"]), key=float)

    for drive, colour in zip(drives, ("tab:blue", "tab:red")):
        H = [float(h) for h, d in zip(loops["H"], loops["drive"]) if d == drive]
        M = [float(m) for m, d in zip(loops["M"], loops["drive"]) if d == drive]
        right.plot(H, M, color=colour, label="drive %s" % drive)

    right.set_title("Hysteresis loop, 50 Hz at 384 kHz (width 0.5, sat 0.5)")
    right.set_xlabel("field H")
    right.set_ylabel("magnetisation M")
    right.axhline(0, color="grey", linewidth=0.5)
    right.axvline(0, color="grey", linewidth=0.5)
    right.grid(True, alpha=0.3)
    right.legend(loc="lower right")

    figure.tight_layout()
    os.makedirs(os.path.dirname(target), exist_ok=True)
    figure.savefig(target, dpi=90)
    print("wrote", target)


if __name__ == "__main__":
    main()
