#!/bin/bash
# The bash completion script against the real qomcmd: COMPREPLY for command lines typed up to the cursor,
# on a host of privilege 2 (an inventory copied to a fresh VRK_HOME).
# usage: completion-test.sh SCRIPT PROGRAM INVENTORY
set -u
script=$(realpath "$1")
program_dir=$(dirname "$(realpath "$2")")
home=$(mktemp -d "${TMPDIR:-/tmp}/qomcmd-completion.XXXXXX")
trap 'rm -rf "$home"' EXIT
cp -R "$3/." "$home/"
export VRK_HOME=$home PATH=$program_dir:$PATH
# File names complete from the current folder: the home, with one file more.
cd "$home" && touch report.txt
# shellcheck source=/dev/null
source "$script"

failures=0
# line typed | COMPREPLY joined with spaces
while IFS='|' read -r typed expected; do
    COMP_LINE=$typed
    COMP_POINT=${#typed}
    COMPREPLY=()
    _qomcmd
    actual=${COMPREPLY[*]}
    if [ "$actual" != "$expected" ]; then
        echo "FAIL '$typed': got '$actual', expected '$expected'"
        failures=$((failures + 1))
    fi
done <<'CASES'
qomcmd GetStat|GetState GetStatistics
qomcmd --dry|--dry-run
qomcmd GetStatistics lev|level=
qomcmd GetStatistics level=|summary host cache nand full
qomcmd GetStatistics level=ca|cache
qomcmd GetStatistics target=x level=full |page=
qomcmd Frob|
qomcmd GetInfo target=|gen4sas:drive0
qomcmd GetInfo target=gen4sas:d|drive0
qomcmd GetHealth target=ZULN|
qomcmd GetLog target=gen4sas:drive0 filename=rep|report.txt
qomcmd WriteConfig target=gen4sas:drive0 configImage=vrkinv|vrkinventory.json
qomcmd FirmwareUpgrade target=gen4sas:drive0 firmwareImage=vrkp|vrkprivilege.json
CASES
echo "$failures failures"
[ "$failures" -eq 0 ]
