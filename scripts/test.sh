#!/bin/bash
# Sets up the machine, builds both builds (Linux with sanitizers, Windows x64 cross-built) and runs every test:
# the Linux ones natively, the Windows ones under Wine in a prefix owned by the build. The qomcmd case tables
# and the device library's fault tests also run against an optimised build like the release (release-tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
status=0
stop_wine() {
    [ -d build/windows/wineprefix ] && WINEPREFIX="$PWD/build/windows/wineprefix" wineserver -k 2>/dev/null || true
}
trap stop_wine EXIT

for preset in linux windows release-tests; do
    echo "== build $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
done
for preset in linux windows release-tests; do
    echo "== test $preset"
    failed=build/$preset/Testing/Temporary/LastTestsFailed.log
    rm -f "$failed"
    ctest --preset "$preset" -j "$jobs" && continue
    if [ "$preset" = windows ]; then
        # Wine now and then stalls one of many programs started at once (a test, or the listing of a test
        # program's cases): what failed runs once more, two at a time, and everything when the run stopped
        # before any test. A real fault fails again.
        echo "== test $preset: once more, what failed"
        if [ -s "$failed" ]; then
            ctest --preset "$preset" -j 2 --rerun-failed && continue
        else
            ctest --preset "$preset" -j 2 && continue
        fi
    fi
    status=1
done
echo "== fuzz (a few seconds per target)"
FUZZ_JOBS=$jobs bash scripts/fuzz.sh || status=1
exit $status
