#!/usr/bin/env bash
# Builds the project and its tests with AddressSanitizer and UndefinedBehaviorSanitizer (build-asan,
# clang, the same tree that holds the fuzz targets) and with ThreadSanitizer (build-tsan), and runs
# them: the whole suite under the first, the tests in which the audio, message, loader and editor
# threads run together under the second.
#
#   tools/run-sanitizers.sh          both
#   tools/run-sanitizers.sh asan     one of them (asan or tsan)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${CORVALIN_JOBS:-8}"
which="${1:-all}"
here="$(pwd)"

# The test binaries (the host tests bring the plug-in modules they load) and, in the ASan tree, the
# fuzz targets; the tools and the benchmark are not run here.
test_targets="corvalin_tests corvalin_host_tests"
fuzz_targets="corvalin_fuzz_State corvalin_fuzz_PresetFile corvalin_fuzz_SettingsFile"

configure_and_build() {
    local dir="$1" sanitize="$2" targets="$3"
    shift 3
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVALIN_SANITIZE="$sanitize" "$@" > /dev/null
    # shellcheck disable=SC2086
    cmake --build "$dir" --parallel "$jobs" --target $targets
}

if [ "$which" = all ] || [ "$which" = asan ]; then
    start=$SECONDS
    configure_and_build build-asan address,undefined "$test_targets $fuzz_targets" \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCORVALIN_FUZZ=ON
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=1" \
    LSAN_OPTIONS="suppressions=$here/tools/sanitizers/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/tools/sanitizers/ubsan.supp" \
        ctest --test-dir build-asan --output-on-failure --parallel "$jobs"
    echo "ASan+UBSan: $((SECONDS - start)) s"
fi

if [ "$which" = all ] || [ "$which" = tsan ]; then
    start=$SECONDS
    configure_and_build build-tsan thread "$test_targets"
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/tools/sanitizers/tsan.supp:print_suppressions=0" \
        ctest --test-dir build-tsan --output-on-failure --parallel "$jobs" \
        -R 'InstanceLifecycle|ConvolutionLoader|PluginState|Automation|Editor|Restor'
    echo "TSan: $((SECONDS - start)) s"
fi
