#!/usr/bin/env python3
"""Prints the tables of docs/performance.md from the JSON of corvalin_bench runs.

    build/bench/corvalin_bench --benchmark_min_time=0.3 --benchmark_repetitions=5 \\
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \\
        --benchmark_out=after.json --benchmark_out_format=json
    tools/performance_tables.py after.json [before.json [other-run.json ...]] [--peer peer.json]

The figures are the medians of the repetitions; a second file (the same benchmarks built from the
code before the speed-ups) adds a column for comparison, and further runs of the same code (whole or
some benchmarks only) add their ratios, to show how far one run's ratios move. Ratios are worked out as the benchmark's
own reporter does: from the real-time factors where both sides have one, else from the time per
iteration (the wall clock for the benchmarks that report it). --peer adds, last, the table of the
bundle beside Calf Tape Simulator from the JSON that tools/peer_benchmark.py writes in the same run.
"""

import json
import sys

RATES = ["off", "2x", "4x", "8x"]
TYPES = "ABCDEF"


def load(path):
    with open(path) as f:
        data = json.load(f)
    medians = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        medians[b["run_name"]] = b
    return data["context"], medians


def realtime(b):
    return b.get("realtime_x")


def time_of(b, cpu_of_caller=False):
    wall = b["run_name"].endswith("/real_time") and not cpu_of_caller
    value = b["real_time"] if wall else b["cpu_time"]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
    return value * scale


def cost(b, cpu_of_caller=False):
    r = realtime(b)
    return 1.0 / r if r else time_of(b, cpu_of_caller)


def ratio(results, numerator, denominator, cpu_of_caller=False):
    if numerator not in results or denominator not in results:
        return None
    return cost(results[numerator], cpu_of_caller) / cost(results[denominator], cpu_of_caller)


def fmt_rt(b):
    r = realtime(b) if b else None
    return "" if r is None else f"{r:.1f}" if r < 100 else f"{r:.0f}"


def fmt_time(b):
    if b is None:
        return ""
    seconds = time_of(b)
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def fmt_per(name, b):
    # The latency loops run 1024 dependent operations per iteration.
    if name.startswith("Latency/"):
        return f"{time_of(b) / 1024 * 1e9:.2f} ns each"
    return fmt_time(b)


def cell(after, before, name, formatter):
    a = formatter(after.get(name))
    if before is None:
        return a
    b = formatter(before.get(name))
    return f"{a} ({b})" if b else a


def ratio_rows(after, before, others):
    rows = []
    for os, rate in enumerate(RATES):
        rows.append((f"Hysteresis NR 4 per sample and channel / tanh floor, os {rate}",
                     f"Hysteresis/NR4/type:0/os:{os}", f"TanhFloor/os:{os}", 1.5, False))
    for os, target in ((3, 1.3), (0, 2.0)):
        for t in range(6):
            rows.append((f"chain, every stage, type {TYPES[t]}, os {RATES[os]}, block 512 / its two hysteresis instances",
                         f"ProcessBlock/EveryStage/type:{t}/os:{os}/block:512", f"Hysteresis/NR4/type:{t}/os:{os}",
                         target, False))
    rows.append(("create + destroy processor / bare processor, wall clock",
                 "Processor/CreateDestroy/real_time", "BareProcessor/CreateDestroy/real_time", 3.0, False))
    rows.append(("create + destroy processor / bare processor, CPU of the calling thread",
                 "Processor/CreateDestroy/real_time", "BareProcessor/CreateDestroy/real_time", None, True))
    for size in ("default", "largest"):
        rows.append((f"editor construction + first paint, {size} size / decoding its images",
                     f"Editor/ConstructAndFirstPaint/size:{size}/real_time", "Editor/DecodeImages/real_time", 1.2, False))

    print("| ratio | target | measured | met | other runs of the same code | before the speed-ups |")
    print("|---|---|---|---|---|---|")
    for what, num, den, target, cpu in rows:
        value = ratio(after, num, den, cpu)
        if value is None:
            continue
        old = ratio(before, num, den, cpu) if before else None
        more = [ratio(o, num, den, cpu) for o in others]
        met = "" if target is None else ("yes" if value <= target else "**no**")
        print(f"| {what} | {'' if target is None else f'≤ {target}'} | {value:.2f} | {met} | "
              f"{', '.join(f'{m:.2f}' for m in more if m is not None)} | {'' if old is None else f'{old:.2f}'} |")


def process_block_table(after, before, kind, types):
    print(f"| {kind} | block | " + " | ".join(f"os {r}" for r in RATES) + " |")
    print("|---|---|" + "---|" * len(RATES))
    for t in range(types):
        for block in (64, 512):
            cells = [cell(after, before, f"ProcessBlock/{kind}/type:{t}/os:{os}/block:{block}", fmt_rt)
                     for os in range(len(RATES))]
            label = f"type {TYPES[t]}" if kind == "EveryStage" else "defaults"
            print(f"| {label} | {block} | " + " | ".join(cells) + " |")


def hysteresis_table(after, before):
    print("| benchmark | " + " | ".join(f"os {r}" for r in RATES) + " |")
    print("|---|" + "---|" * len(RATES))
    for t in range(6):
        print(f"| Hysteresis NR 4, type {TYPES[t]} | "
              + " | ".join(cell(after, before, f"Hysteresis/NR4/type:{t}/os:{os}", fmt_rt) for os in range(4)) + " |")
    for solver in ("RK2", "RK4"):
        print(f"| Hysteresis {solver}, type A | "
              + " | ".join(cell(after, before, f"Hysteresis/{solver}/type:0/os:{os}", fmt_rt) for os in range(4)) + " |")
    print("| tanh floor (5 dependent std::tanh per sample and channel) | "
          + " | ".join(cell(after, before, f"TanhFloor/os:{os}", fmt_rt) for os in range(4)) + " |")
    print("| TapeMachineModel::process, type A speed 1, block 512 | "
          + " | ".join(cell(after, before, f"TapeMachineModel/Process/os:{os}", fmt_rt) for os in range(4)) + " |")


def other_table(after, before):
    names = [
        ("TapeMachineBank/SwitchBlock/os:0", "bank, switch block (two models and the crossfade), os off, block 512"),
        ("TapeMachineBank/SwitchBlock/os:3", "bank, switch block, os 8x, block 512"),
        ("TapeMachineBank/SteadyBlock/os:0", "bank, block without a switch, os off, block 512"),
        ("TapeMachineBank/SteadyBlock/os:3", "bank, block without a switch, os 8x, block 512"),
        ("TapeMachineBank/ConfigureEveryBlock", "bank, per-block configuration of the twelve models"),
        ("Compressor/ProcessStereo", "compressor, one stereo call per sample, block 512"),
        ("CrosstalkMixer/Process/ramping:0", "crosstalk mixer, steady amount, block 512"),
        ("CrosstalkMixer/Process/ramping:1", "crosstalk mixer, amount ramping every block, block 512"),
        ("LevelFollowers/MeterFeed/storeEverySample:0", "two level followers, meter stores once per block, block 512"),
        ("LevelFollowers/MeterFeed/storeEverySample:1", "two level followers, meter stores after every sample, block 512"),
        ("ProcessBlock/OversamplingChange", "a block in which \"os\" changed (re-preparation on the audio thread)"),
        ("Processor/CreateDestroy/real_time", "create and destroy a processor (wall clock)"),
        ("Processor/Create/real_time", "construct a processor alone (wall clock)"),
        ("Processor/Destroy/real_time", "destroy a processor alone (wall clock)"),
        ("BareProcessor/CreateDestroy/real_time", "create and destroy a bare juce::AudioProcessor with the same tree"),
        ("Processor/CreateUntilResponsesInUse/real_time", "from construction until all twelve responses are in use"),
        ("Processor/FirstPrepare/real_time", "first prepareToPlay (48 kHz, 512)"),
        ("Processor/PrepareAgain", "prepareToPlay again with the same rate and block size"),
        ("State/GetStateInformation", "getStateInformation"),
        ("State/SetStateInformation", "setStateInformation"),
        ("PresetBox/Refresh1000", "PresetBox::refresh over 1000 presets"),
        ("Editor/DecodeImages/real_time", "decoding the editor's 22 distinct pictures"),
        ("Editor/ConstructAndFirstPaint/size:default/real_time", "editor construction + first paint, 725 x 330"),
        ("Editor/ConstructAndFirstPaint/size:largest/real_time", "editor construction + first paint, 1450 x 659"),
        ("Latency/DependentTanh", "one std::tanh waiting for the one before"),
        ("Latency/DependentDivision", "one double division waiting for the one before"),
    ]
    print("| benchmark | real-time factor | time per iteration | before: real-time factor | before: time |")
    print("|---|---|---|---|---|")
    for name, what in names:
        if name not in after:
            continue
        a = after[name]
        b = before.get(name) if before else None
        print(f"| {what} | {fmt_rt(a)} | {fmt_per(name, a)} | {fmt_rt(b) if b else ''} | {fmt_per(name, b) if b else ''} |")


def main():
    args = sys.argv[1:]
    peer = None
    if "--peer" in args:
        at = args.index("--peer")
        peer = args[at + 1]
        del args[at:at + 2]

    context, after = load(args[0])
    before = load(args[1])[1] if len(args) > 1 else None
    others = [load(path)[1] for path in args[2:]]

    print(f"Run: {context.get('date', '')}, {context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz "
          f"as the library reads them, load average {context.get('load_avg')}.\n")
    print("### Ratios\n")
    ratio_rows(after, before, others)
    print("\n### processBlock, real-time factor (stereo, 48 kHz)\n")
    process_block_table(after, before, "Defaults", 1)
    print()
    process_block_table(after, before, "EveryStage", 6)
    print("\n### Tape stage, real-time factor (stereo, 48 kHz; host block of 512)\n")
    hysteresis_table(after, before)
    print("\n### Everything else\n")
    other_table(after, before)

    if peer:
        import peer_benchmark

        with open(peer) as f:
            print("\n### Through the bundle, beside Calf Tape Simulator\n")
            print(peer_benchmark.table(json.load(f)))


if __name__ == "__main__":
    main()
