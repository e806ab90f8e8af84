#!/usr/bin/python3
"""Compares two folders of raw float outputs written by the bit-exact test (CORVALIN_DUMP_OUTPUT):
for every run, the largest difference between the samples relative to the old run's peak."""

import sys
from array import array
from pathlib import Path


def samples(path):
    values = array("f")
    values.frombytes(path.read_bytes())
    return values


def main(old_folder, new_folder):
    worst = 0.0

    for old_path in sorted(Path(old_folder).glob("*.f32")):
        old = samples(old_path)
        new = samples(Path(new_folder) / old_path.name)

        if len(old) != len(new):
            print(f"{old_path.stem}: {len(old)} samples before, {len(new)} now")
            return 1

        peak = max(abs(x) for x in old)
        largest, where = max((abs(a - b), i) for i, (a, b) in enumerate(zip(old, new)))
        relative = largest / peak
        worst = max(worst, relative)
        changed = sum(1 for a, b in zip(old, new) if a != b)
        print(f"{old_path.stem}: {len(old)} samples, {changed} changed, peak {peak:.4g}, "
              f"largest difference {largest:.3g} at sample {where} ({relative:.3g} of the peak)")

    print(f"largest difference relative to the peak: {worst:.3g}")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(f"usage: {sys.argv[0]} OLD_FOLDER NEW_FOLDER")
    sys.exit(main(sys.argv[1], sys.argv[2]))
