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
CASES
echo "$failures failures"
[ "$failures" -eq 0 ]
