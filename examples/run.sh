#!/bin/bash
# The main job on a built tree: the sample Java program started through MovraLauncher, then qomcmd on the sample
# devices (a copy of examples/devices, so the sample inventory itself stays as shipped).
# Usage: examples/run.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}

echo "== MovraLauncher: the sample Java program (settings in $build/examples/MovraSample.lap)"
"$build/examples/MovraSample" "first argument" second
echo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r examples/devices/. "$work/"
export VRK_HOME="$work/"
qomcmd="$build/bin/qomcmd"
run() {
    echo "\$ qomcmd $*"
    "$qomcmd" "$@" || echo "(exit code $?)"
    echo
}
echo "== qomcmd on the sample devices"
run help
run ScanLocal
run GetInfo target=gen4sas:drive0
run GetState target=orca:drive1
run SetSerial target=turbo:t0 serialNumber=DEMO0001
run GetInfo target=turbo:t0
run GetStatistics target=gen4sas:drive0 level=nand
