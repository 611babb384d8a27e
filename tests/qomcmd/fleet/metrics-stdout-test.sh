#!/bin/bash
# "qomcmd Metrics > file": the metrics on standard output, redirected to a file (under Wine for qomcmd.exe),
# end their lines in LF as the exposition format says on every system, and promtool accepts the file.
# usage: metrics-stdout-test.sh INVENTORY_DIR PROMTOOL PROGRAM [EMULATOR...]
set -u
inventory=$1
promtool=$2
shift 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qomcmd-metrics-stdout.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/home"
cp -R "$inventory/." "$scratch/home/"
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

program=$(realpath "$1")
shift
(cd "$scratch" && VRK_HOME="$scratch/home/" "$@" "$program" Metrics >"$scratch/metrics.prom")
status=$?
[ "$status" -eq 0 ] || fail "Metrics exited $status"
grep -q 'qomcmd_run_success 1' "$scratch/metrics.prom" || fail "no successful run in: $(head -c 300 "$scratch/metrics.prom")"
grep -q $'\r$' "$scratch/metrics.prom" && fail "a line ends in CR LF"
"$promtool" check metrics <"$scratch/metrics.prom" >"$scratch/promtool.out" 2>&1 ||
    fail "promtool check metrics: $(cat "$scratch/promtool.out")"
[ -s "$scratch/promtool.out" ] && fail "promtool check metrics: $(cat "$scratch/promtool.out")"
echo "metrics on standard output: $failures failures"
[ "$failures" -eq 0 ]
