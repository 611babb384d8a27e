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
    ctest --preset "$preset" -j "$jobs" || status=1
done
echo "== fuzz (a few seconds per target)"
FUZZ_JOBS=$jobs bash scripts/fuzz.sh || status=1
exit $status
