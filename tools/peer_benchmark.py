#!/usr/bin/python3
"""Times CorvalinPro through its bundle beside Calf Tape Simulator in one run, and prints the table
of docs/performance.md that compares them.

    tools/peer_benchmark.py --out peer.json [--labels now,before] build/tools/corvalin-bundle-bench \
        NOW.vst3 [BEFORE.vst3 ...]
    tools/performance_tables.py after.json before.json --peer peer.json

corvalin-bundle-bench measures each bundle (stereo, 48 kHz, blocks of 512); lv2bench (lilv-utils)
times the peer with the same block size and as many frames. Both run pinned to one core
(CORVALIN_BENCH_CPU, default 2), one after the other; the bundle in a virtual display (xvfb-run).
"""

import argparse
import json
import os
import subprocess
import sys

PEER_URI = "http://calf.sourceforge.net/plugins/TapeSimulator"
PEER_NAME = "Calf Tape Simulator"
RATE = 48000
BLOCK = 512
PEER_SECONDS = 10

ROWS = [
    ("defaults, os off, ms of CPU per audio second", "CPU ms per audio second, defaults, os off", True),
    ("every stage, os off", "CPU ms per audio second, every stage, os off", True),
    ("every stage, os 8x", "CPU ms per audio second, every stage, os 8x", True),
    ("20 prepared instances, nothing playing: CPU ms per second", "idle CPU ms per second (20 instances)", False),
    ("40 prepared instances, nothing playing: CPU ms per second", "idle CPU ms per second (40 instances)", False),
    ("20 prepared instances: context switches per second", "idle context switches per second (20 instances)", False),
    ("40 prepared instances: context switches per second", "idle context switches per second (40 instances)", False),
    ("20 prepared instances: CPU ms per second of the threads they added", "idle CPU ms per second, threads the instances added (20 instances)", False),
    ("40 prepared instances: CPU ms per second of the threads they added", "idle CPU ms per second, threads the instances added (40 instances)", False),
    ("20 prepared instances: context switches per second of the threads they added", "idle context switches per second, threads the instances added (20 instances)", False),
    ("20 prepared instances: CPU ms per second of the framework's threads for the process", "idle CPU ms per second, the framework's threads for the process (20 instances)", False),
    ("40 prepared instances: CPU ms per second of the framework's threads for the process", "idle CPU ms per second, the framework's threads for the process (40 instances)", False),
    ("threads per instance (40 instances)", "threads per instance (40 instances)", False),
    ("destroy one instance, ms (of 20)", "destroy ms per instance (20 instances)", False),
    ("destroy one instance, ms (of 40)", "destroy ms per instance (40 instances)", False),
    ("destroy the first instance, others staying, ms (of 20)", "destroy ms, the first instance (20 instances)", False),
    ("destroy the first instance: CPU ms of the calling thread (of 20)", "destroy ms, the first instance, CPU of the calling thread (20 instances)", False),
    ("destroy the last instance, ms (of 20)", "destroy ms, the last instance (20 instances)", False),
    ("resident memory per prepared instance, MiB (of 20)", "resident MiB per prepared instance (20 instances)", False),
]


def pinned(command):
    return ["taskset", "-c", os.environ.get("CORVALIN_BENCH_CPU", "2")] + command


def bundle_figures(tool, bundles):
    figures = {bundle: {} for bundle in bundles}
    # each idle session in a process of its own, as its resident memory depends on what came before
    for extra in ([], ["20"], ["40"]):
        for bundle in bundles:
            # in a display of its own: the framework connects to one when an instance is created
            command = ["xvfb-run", "-a"] + pinned([tool, bundle] + extra)
            lines = subprocess.run(command, check=True, capture_output=True, text=True).stdout
            for line in lines.splitlines():
                name, figure, value = line.split("\t")
                figures[name][figure] = float(value)
    return figures


def peer_cpu_per_audio_second():
    frames = RATE * PEER_SECONDS
    out = subprocess.run(pinned(["lv2bench", "-b", str(BLOCK), "-n", str(frames), PEER_URI]),
                         check=True, capture_output=True, text=True).stdout
    seconds = float(out.split()[0])
    return 1000.0 * seconds / PEER_SECONDS


def fmt(value):
    if value is None:
        return ""
    return f"{value:.3g}" if abs(value) < 100 else f"{value:.0f}"


def table(peer):
    """The comparison table in Markdown from the JSON this script writes: one column per bundle, the
    first one's figures compared with the peer's where both were timed."""
    bundles = peer["bundles"]
    labels = peer.get("labels") or ["CorvalinPro"] + [f"bundle {i + 1}" for i in range(1, len(bundles))]
    calf = peer["peer_cpu_ms_per_audio_second"]
    head = "| what | " + " | ".join(labels) + f" | {PEER_NAME} |"
    lines = [head, "|---" * (len(labels) + 2) + "|"]
    for title, key, timed in ROWS:
        cells = []
        for bundle in bundles:
            value = peer["figures"][bundle].get(key)
            cells.append(fmt(value) + (f" ({value / calf:.2f}x)" if timed and value is not None else ""))
        lines.append(f"| {title} | " + " | ".join(cells) + f" | {fmt(calf) if timed else ''} |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("--labels", help="column titles for the bundles, separated by commas")
    parser.add_argument("tool")
    parser.add_argument("bundles", nargs="+")
    args = parser.parse_args()

    calf_runs = sorted(peer_cpu_per_audio_second() for _ in range(3))
    figures = bundle_figures(args.tool, args.bundles)

    peer = {
        "bundles": args.bundles,
        "labels": args.labels.split(",") if args.labels else None,
        "figures": figures,
        # the median of three runs, as corvalin-bundle-bench reports its own
        "peer_cpu_ms_per_audio_second": calf_runs[1],
        "peer_runs": calf_runs,
    }
    with open(args.out, "w") as f:
        json.dump(peer, f, indent=1)
    print(table(peer))
    return 0


if __name__ == "__main__":
    sys.exit(main())
