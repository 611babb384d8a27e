#!/bin/bash
# Many qomcmd --json runs started at once against the sample devices: every one's standard output is one JSON
# document (what the run prints is captured in a temporary file of its own, and no two runs share one).
# usage: run-concurrent.sh PROGRAM DEVICES [EMULATOR]
set -u
program=$1 devices=$2 emulator=${3:-}
runs=${RUNS:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/qomcmd-concurrent.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" && cp -R "$devices/." "$work/home/"
export VRK_HOME=$work/home/
for i in $(seq "$runs"); do
    timeout 120 $emulator "$program" --json GetInfo target=gen4sas:drive0 >"$work/out.$i" 2>"$work/err.$i" &
done
wait
failures=0
for i in $(seq "$runs"); do
    if ! python3 -c 'import json, sys; json.load(open(sys.argv[1], encoding="utf-8"))' "$work/out.$i" 2>/dev/null; then
        echo "FAIL run $i: standard output is no JSON document: $(head -c 200 "$work/out.$i")"
        failures=$((failures + 1))
    fi
done
echo "$failures failures in $runs runs"
[ "$failures" -eq 0 ]
