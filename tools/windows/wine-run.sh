#!/usr/bin/env bash
# Runs a Windows program of the build under Wine, in a prefix of the build tree:
#   wine-run.sh <prefix folder> program.exe [arguments...]
# Each run starts with an empty Documents folder and no settings of the plug-in's in the prefix's
# profile, as a native test starts with a new temporary home. Needs an X display (the
# build-and-test script runs it under xvfb-run): without one the framework cannot make its windows.
set -euo pipefail

export WINEPREFIX="$(realpath -m "$1")"
shift
# Under ctest each test holds one prefix of a pool (its resource "wineprefix"), so that tests run
# at once without sharing a user profile.
if [ -n "${CTEST_RESOURCE_GROUP_0_WINEPREFIX:-}" ]; then
    slot="${CTEST_RESOURCE_GROUP_0_WINEPREFIX#id:}"
    WINEPREFIX="$WINEPREFIX-${slot%%,*}"
fi
# No Mono, Gecko or desktop menu entries: nothing the tests need.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine links the profile's folders to the ones under HOME: keep them inside the build tree.
export HOME="$WINEPREFIX/home"
mkdir -p "$HOME"

wine=/usr/lib/wine/wine64

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # Runs may start at once: the first one creates the prefix, the others wait for it.
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        "$wine" wineboot -i >/dev/null 2>&1
        /usr/lib/wine/wineserver64 -w
        # Wine links Documents, Desktop and the like to HOME; the tests get folders of their own.
        for folder in "$WINEPREFIX/drive_c/users/$(id -un)"/*; do
            if [ -L "$folder" ]; then
                rm "$folder"
                mkdir "$folder"
            fi
        done
    fi
    flock -u 9
fi

profile="$WINEPREFIX/drive_c/users/$(id -un)"
rm -rf "$profile/Documents" "$profile/AppData/Roaming/CorvalinPro" "$WINEPREFIX/drive_c/ProgramData/CorvalinPro"
mkdir -p "$profile/Documents"
# Wine shows the Unix root as drive Z: and the prefix's drive_c as C:.
export CORVALIN_TEST_PROFILE="C:\\users\\$(id -un)"

exec "$wine" "$@"
