#!/usr/bin/env bash
# Cross-builds the Windows x64 modules (CorvalinPro.vst3 and CorvalinPro.aaxdll) and the Windows
# tests on Debian, and runs the tests under Wine. Installs what it needs with apt-get, builds the
# libraries Debian has no MinGW package for into the build tree, and can be run again.
#
#   tools/windows/build-and-test.sh [build folder, default build-windows]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
source_dir="$PWD"
build_dir="$(realpath -m "${1:-build-windows}")"
deps_dir="$build_dir/deps"
prefix="$deps_dir/prefix"
jobs="${CORVALIN_JOBS:-$(nproc)}"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

packages=(
    build-essential cmake ninja-build pkg-config dpkg-dev juce-modules-source
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev mingw-w64-tools
    wine wine64 xvfb xauth python3-pefile
    # the Linux build whose output the Windows bundle is compared with
    libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev libgtest-dev libbenchmark-dev libsleef-dev libxdamage-dev
)

install_packages()
{
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done

    if [ ${#missing[@]} -gt 0 ]; then
        export DEBIAN_FRONTEND=noninteractive
        "${sudo_cmd[@]}" apt-get update -qq
        "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# Source packages come from the machine's own suites: a deb-src twin of every enabled entry that
# names the release.
add_source_entries()
{
    local codename list=/etc/apt/sources.list.d/corvalin-deb-src.sources
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"

    if [ -f "$list" ] || grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return
    fi

    local entries
    entries="$(
        {
            # one-line entries
            grep -hsE "^deb\s" /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
                | awk -v codename="$codename" '{
                      uri = ""; n = 0
                      for (i = 2; i <= NF; ++i) {
                          if ($i ~ /^\[/) { while ($i !~ /\]$/) ++i; continue }
                          if (uri == "") { uri = $i; continue }
                          if (n == 0) { suite = $i; ++n; continue }
                          components = components (components == "" ? "" : " ") $i
                      }
                      if (suite ~ "^" codename) printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents: %s\n\n", uri, suite, components
                  }'
            # deb822 entries
            for file in /etc/apt/sources.list.d/*.sources; do
                [ -f "$file" ] || continue
                awk -v codename="$codename" -v RS= -v ORS="\n\n" '
                    /(^|\n)Types:[^\n]*deb/ && $0 ~ ("(^|\n)Suites:[^\n]*" codename) && $0 !~ /(^|\n)Enabled: *no/ {
                        sub(/(^|\n)Types:[^\n]*/, "Types: deb-src"); gsub(/(^|\n)#[^\n]*/, ""); sub(/^\n/, ""); print
                    }' "$file"
            done
        }
    )"

    if [ -n "$entries" ]; then
        printf '%s\n' "$entries" | "${sudo_cmd[@]}" tee "$list" >/dev/null
        "${sudo_cmd[@]}" apt-get update -qq
    fi
}

cmake_windows_library()
{
    local source="$1" build="$2"
    shift 2
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" -DCORVALIN_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev "$@" >"$build.log"
    cmake --build "$build" --parallel "$jobs" >>"$build.log"
    cmake --install "$build" >>"$build.log"
}

# libpng, libjpeg-turbo and GoogleTest for Windows, from Debian's sources, into the build tree.
build_libraries()
{
    if [ -f "$prefix/.complete" ]; then
        return
    fi

    add_source_entries
    rm -rf "$deps_dir"
    mkdir -p "$deps_dir/sources"
    # The release's own versions: the security suite may list a newer one that is not served.
    (cd "$deps_dir/sources" && apt-get source -qq -t "$(. /etc/os-release && echo "$VERSION_CODENAME")" \
        libpng1.6 libjpeg-turbo >/dev/null)

    cmake_windows_library "$(find "$deps_dir/sources" -maxdepth 1 -type d -name 'libpng1.6-*')" "$deps_dir/libpng" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF

    local jpeg_source
    jpeg_source="$(find "$deps_dir/sources" -maxdepth 1 -type d -name 'libjpeg-turbo-*')"
    cmake_windows_library "$jpeg_source" "$deps_dir/libjpeg-turbo" \
        -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
    # The framework defines JPEG_INTERNALS, which wants this header beside jpeglib.h (as Debian's
    # -dev package has it), and includes jpeglib.h inside its own namespace after <windows.h>,
    # where the guard around the boolean typedef would leave it undeclared.
    cp "$jpeg_source/jpegint.h" "$prefix/include/"
    sed -i -E 's|^#ifndef __RPCNDR_H__.*|#if 1|' "$prefix/include/jconfig.h"

    cmake_windows_library /usr/src/googletest "$deps_dir/googletest" -DBUILD_GMOCK=OFF

    touch "$prefix/.complete"
}

# The Linux build (the native tree, configured as tools/run-tests.sh does when it is not there)
# writes the output that the Windows bundle's audio is compared with.
build_linux_reference()
{
    local native_dir="${CORVALIN_NATIVE_BUILD_DIR:-$source_dir/build}"

    if [ ! -f "$native_dir/build.ninja" ]; then
        cmake -S "$source_dir" -B "$native_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi

    cmake --build "$native_dir" --parallel "$jobs" --target corvalin_host_tests
    mkdir -p "$build_dir/windows"
    CORVALIN_WRITE_REFERENCE_AUDIO="$build_dir/windows/linux-reference-audio.f32" \
        "$native_dir/tests/corvalin_host_tests" --gtest_brief=1 --gtest_filter=Vst3Bundle.AudioMatchesTheLinuxBuild
}

build_windows()
{
    cmake -S "$source_dir" -B "$build_dir/windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" -DCORVALIN_WINDOWS_PREFIX="$prefix" \
        -DJUCE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake/JUCE-7.0.5" \
        -DCORVALIN_BUILD_BENCHMARKS=OFF \
        -DCORVALIN_LINUX_REFERENCE_AUDIO="$build_dir/windows/linux-reference-audio.f32" >/dev/null
    cmake --build "$build_dir/windows" --parallel "$jobs"
}

# Tests that run at once get a Wine prefix each: ctest hands out the prefixes of this pool, and the
# runner empties the prefix's user folders before each test.
run_tests()
{
    local wineprefix="$build_dir/windows/wineprefix" resources="$build_dir/windows/wineprefixes.json" slots=()
    for slot in $(seq 0 $((jobs - 1))); do
        slots+=("{ \"id\": \"$slot\", \"slots\": 1 }")
    done
    (IFS=,; printf '{ "version": { "major": 1, "minor": 0 }, "local": [ { "wineprefix": [ %s ] } ] }\n' "${slots[*]}") >"$resources"

    xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
        set -e
        "$1/tools/windows/wine-run.sh" "$2" wineboot
        # A prefix'"'"'s wine server outlives each test by a few seconds, for the next one to find.
        trap '"'"'for prefix in "$2" "$2"-*; do WINEPREFIX="$prefix" /usr/lib/wine/wineserver64 -k 2>/dev/null || true; done'"'"' EXIT
        ctest --test-dir "$3" --output-on-failure --timeout 600 --parallel "$4" --resource-spec-file "$5"' \
        run-tests "$source_dir" "$wineprefix" "$build_dir/windows" "$jobs" "$resources"
}

install_packages
build_libraries
build_linux_reference
build_windows
run_tests
