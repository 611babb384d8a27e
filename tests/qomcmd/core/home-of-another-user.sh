#!/bin/bash
# A default path that the user running qomcmd may not write in: a home root owns (0755) used by user 65534,
# and a home that user owns with mode 0555. The library log and the inventory cannot be written; standard
# output and the exit code stay what they always were, and standard error says which file failed and why
# (the folder's owner or mode). Nothing in the home changes.
#
# usage: home-of-another-user.sh QOMCMD   (as root: another user is played with setpriv)
set -u

if [ "$(id -u)" != 0 ]; then
    echo "SKIP: needs root to run qomcmd as another user"
    exit 0
fi

program=$(realpath "$1")
inventory=$(dirname "$(realpath "$0")")/inventories/host3

scratch=$(mktemp -d "${TMPDIR:-/tmp}/qomcmd-home-user.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
source "$(dirname "$(realpath "$0")")/../another-user.sh"
reachable_copy "$scratch/bin" "$program"
home=$scratch/home
failures=0

fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
}

# prepare OWNER MODE: a fresh home with the inventory, owned by OWNER with folder mode MODE.
prepare() {
    chmod -R u+w "$home" 2>/dev/null
    rm -rf "$home" "$scratch/work"
    cp -R "$inventory" "$home"
    chmod 644 "$home"/*
    chown -R "$1" "$home"
    chmod "$2" "$home"
    mkdir "$scratch/work"
    chmod 777 "$scratch/work"
}

listing() { find "$home" -printf '%y %m %u %s %p\n' | sort; }

# check NAME EXPECTED-EXIT EXPECTED-STDOUT EXPECTED-STDERR WORDS...: runs qomcmd as user 65534.
check() {
    local name=$1 exit=$2 stdout=$3 stderr=$4
    shift 4
    local before inventoryBefore status
    before=$(listing)
    inventoryBefore=$(cat "$home/vrkinventory.json")
    (cd "$scratch/work" && VRK_HOME=$home setpriv --reuid=65534 --regid=65534 --clear-groups \
        timeout 60 "$program" "$@") >"$scratch/out.txt" 2>"$scratch/err.txt"
    status=$?
    [ "$status" = "$exit" ] || fail "$name: exit code $status, wanted $exit"
    [ "$(cat "$scratch/out.txt")" = "$stdout" ] || { fail "$name: standard output"; diff <(echo "$stdout") "$scratch/out.txt"; }
    [ "$(cat "$scratch/err.txt")" = "$stderr" ] || { fail "$name: standard error"; diff <(echo "$stderr") "$scratch/err.txt"; }
    [ "$(listing)" = "$before" ] || fail "$name: the home changed"
    [ "$(cat "$home/vrkinventory.json")" = "$inventoryBefore" ] || fail "$name: the inventory changed"
}

set_serial_out="Log open failed: LogNotOpen
Results for SetSerial
                     operationResult = InventoryWriteFailed
                              target = gen4sas:drive0"

# A home root owns, and a copy of it root uses.
cp -R "$inventory" "$scratch/owner-home"
prepare 0 755
log_line="qomcmd: cannot write the library log $home/vrklogfile.txt: Permission denied (the folder $home belongs to user 0)"
inventory_line="qomcmd: cannot write the device inventory $home/vrkinventory.json: Permission denied (the folder $home belongs to user 0)"
# A query reads as it does for the home's owner; only the log's line comes first.
owner_out=$(cd "$scratch/work" && VRK_HOME=$scratch/owner-home "$program" GetState target=gen4sas:drive0)
case $owner_out in "Results for GetState"*) ;; *) fail "GetState for the home's owner: $owner_out" ;; esac
check "GetState in a home root owns" 0 "Log open failed: LogNotOpen
$owner_out" "$log_line" GetState target=gen4sas:drive0
check "SetSerial in a home root owns" 1 "$set_serial_out" "$log_line
$inventory_line" SetSerial target=gen4sas:drive0 serialNumber=S1

# A home the user owns but may not write in.
prepare 65534 555
check "SetSerial in a home of mode 0555" 1 "$set_serial_out" \
    "qomcmd: cannot write the library log $home/vrklogfile.txt: Permission denied (the folder $home has mode 0555)
qomcmd: cannot write the device inventory $home/vrkinventory.json: Permission denied (the folder $home has mode 0555)" \
    SetSerial target=gen4sas:drive0 serialNumber=S1

[ $failures -eq 0 ] && echo "home of another user: all cases passed"
[ $failures -eq 0 ]
