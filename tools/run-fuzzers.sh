#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-asan (the tree of the AddressSanitizer suite,
# so a run after tools/run-sanitizers.sh builds nothing more) and runs each from its committed seed
# corpus for a bounded time (CORVALIN_FUZZ_SECONDS, 60 by default). New inputs go to a scratch
# corpus in build-asan/fuzz; a crash leaves its reproducer in build-asan/fuzz/artifacts and fails the run.
#
#   tools/run-fuzzers.sh                          every target, 60 s each
#   CORVALIN_FUZZ_SECONDS=3600 tools/run-fuzzers.sh state     one target for an hour
#   build-asan/tests/fuzz/corvalin_fuzz_State build-asan/fuzz/artifacts/state-crash-...   replays one input
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${CORVALIN_JOBS:-8}"
seconds="${CORVALIN_FUZZ_SECONDS:-60}"
only="${1:-}"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCORVALIN_SANITIZE=address,undefined -DCORVALIN_FUZZ=ON > /dev/null

targets=(State PresetFile SettingsFile)
corpora=(state preset settings)
cmake --build build-asan --parallel "$jobs" --target "${targets[@]/#/corvalin_fuzz_}"

mkdir -p build-asan/fuzz/artifacts
status=0

for i in "${!targets[@]}"; do
    target="${targets[$i]}" corpus="${corpora[$i]}"
    if [ -n "$only" ] && [ "$only" != "$corpus" ]; then
        continue
    fi

    scratch="build-asan/fuzz/corpus/$corpus"
    mkdir -p "$scratch"
    echo "== $target: ${seconds} s from tests/fuzz/corpus/$corpus"
    log="build-asan/fuzz/$corpus.log"
    rc=0
    # The targets' temporary homes go under build-asan/fuzz: a crash ends a target before it can remove its own.
    scratch_tmp="$(pwd)/build-asan/fuzz/tmp"
    mkdir -p "$scratch_tmp"
    # Leak checks are left to the sanitizer suite: the framework keeps singletons until exit.
    TMPDIR="$scratch_tmp" ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=tools/sanitizers/ubsan.supp" \
        "build-asan/tests/fuzz/corvalin_fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=20 \
        -print_final_stats=1 -artifact_prefix="build-asan/fuzz/artifacts/$corpus-" \
        "$scratch" "tests/fuzz/corpus/$corpus" > "$log" 2>&1 || rc=$?
    rm -rf "$scratch_tmp"
    grep -E "^#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|ERROR|SUMMARY|Test unit written" "$log" || true
    if [ "$rc" -ne 0 ]; then
        tail -40 "$log"
        echo "$target found a fault (exit $rc): see $log and build-asan/fuzz/artifacts"
        status=1
    fi
done

exit $status
