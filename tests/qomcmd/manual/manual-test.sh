#!/bin/bash
# The manual page renders without warnings, and documents every subcommand a privileged host is offered with
# every argument its synopsis shows (both read from the subcommand table through "qomcmd --complete").
# usage: manual-test.sh PAGE PROGRAM INVENTORY
set -u
page=$1
program=$2
home=$(mktemp -d "${TMPDIR:-/tmp}/qomcmd-manual.XXXXXX")
trap 'rm -rf "$home"' EXIT
cp -R "$3/." "$home/"
export VRK_HOME=$home

failures=0
if ! mandoc -T lint -W warning "$page"; then
    echo "FAIL mandoc reports warnings for $page"
    failures=$((failures + 1))
fi
subcommands=$("$program" --complete "" | grep -v '^-')
[ -n "$subcommands" ] || { echo "FAIL no subcommands offered"; exit 1; }
for name in $subcommands; do
    entry=$(grep -E "^\.It Cm $name( |$)" "$page")
    if [ -z "$entry" ]; then
        [ "$name" = Help ] || { echo "FAIL $name is not documented"; failures=$((failures + 1)); }
        continue
    fi
    for argument in $("$program" --complete "$name" ""); do
        case $entry in
        *"Ar $argument"*) ;;
        *) echo "FAIL $name: ${argument}... is not documented"; failures=$((failures + 1)) ;;
        esac
    done
done
echo "$failures failures"
[ "$failures" -eq 0 ]
