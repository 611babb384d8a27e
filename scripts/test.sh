#!/bin/bash
# Sets up the machine, builds both builds (Linux with sanitizers, Windows x64 cross-built) and runs every test:
# the Linux ones natively, the Windows ones under Wine in a prefix owned by the build. The qomcmd case tables
# and the device library's fault tests also run against an optimised build like the release (release-tests).
# Each step says how long it took; a skipped case is listed with its reason.
set -euo pipefail
cd "$(dirname "$0")/.."

# Wine shows a folder that every user may write (such as /tmp, sticky or not) as writable by Everyone, and the
# Windows programs rightly refuse to trust a file below it: their tests need a checkout that no one else can
# change. Said before the long build, not after it as many failed cases.
folder=$PWD
while :; do
    if [ $((8#$(stat -c %a "$folder") & 2)) -ne 0 ]; then
        echo "test.sh: $folder can be written by every user, and the Windows tests under Wine refuse to trust" \
            "files below such a folder; clone the project into a folder only you can write (your home, say)" >&2
        exit 1
    fi
    [ "$folder" != / ] || break
    folder=$(dirname "$folder")
done
bash scripts/setup.sh

# Caches that programs make on first use (fontconfig's list of fonts, which Wine reads) stay in the build
# folder: a test run leaves the user's home as it was.
export XDG_CACHE_HOME=$PWD/build/cache
jobs=$(nproc)
status=0
start_faults=$PWD/cmake/wine-start-faults.txt
# The tests' Wine server lives where the Windows test preset puts temporary files (Wine keeps its socket under
# TMPDIR): it is reached, and stopped, there.
stop_wine() {
    [ -d build/windows/wineprefix ] &&
        WINEPREFIX="$PWD/build/windows/wineprefix" TMPDIR="$PWD/build/windows/test-tmp" wineserver -k 2>/dev/null ||
        true
}
trap stop_wine EXIT
step_start=$SECONDS
took() { echo "== $1: $((SECONDS - step_start)) s"; step_start=$SECONDS; }

# Runs a preset's tests (more ctest arguments may follow), its output also kept in build/PRESET/ctest.log.
run_ctest() {
    local preset=$1
    shift
    rm -f "build/$preset/Testing/Temporary/LastTestsFailed.log"
    ctest --preset "$preset" -j "$jobs" "$@" 2>&1 | tee "build/$preset/ctest.log"
    local rc=${PIPESTATUS[0]}
    python3 scripts/ctest-log.py skipped "build/$preset" "build/$preset/ctest.log"
    return "$rc"
}

# The Windows tests. Wine itself now and then fails to start a process (its memory set-up or a library's start
# fails, and it says so on its error channel, as cmake/wine-start-faults.txt has it): only the cases that failed
# that way run again, twice at most; any other failure fails the run. A listing of a test program's cases that
# Wine failed to start runs everything again.
windows_tests() {
    export MOVRA_WINE_FLAKES=$PWD/build/windows/wine-flakes.txt
    local again=() attempt
    for attempt in 1 2 3; do
        rm -f "$MOVRA_WINE_FLAKES"
        run_ctest windows "${again[@]}" && return 0
        [ "$attempt" -lt 3 ] || return 1
        # The watchers of the last starts finish first.
        flock -w 60 "$MOVRA_WINE_FLAKES.lock" true
        if grep -q "Error running test executable" build/windows/ctest.log; then
            grep -qEf "$start_faults" build/windows/ctest.log || return 1
            echo "== test windows: Wine failed to start a test program's listing; once more, everything"
            again=()
        else
            local cases
            cases=$(python3 scripts/ctest-log.py wine-flakes build/windows "$MOVRA_WINE_FLAKES") || return 1
            echo "== test windows: once more, the cases Wine failed to start: $cases"
            again=(-R "$cases")
        fi
    done
}

for preset in linux windows release-tests; do
    echo "== build $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    took "build $preset"
done
for preset in linux windows release-tests; do
    echo "== test $preset"
    if [ "$preset" = windows ]; then
        windows_tests || status=1
    else
        run_ctest "$preset" || status=1
    fi
    took "test $preset"
done
echo "== fuzz (a few seconds per target)"
FUZZ_JOBS=$jobs bash scripts/fuzz.sh || status=1
took "fuzz"
exit $status
