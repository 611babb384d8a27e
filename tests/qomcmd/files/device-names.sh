#!/bin/bash
# Output names in /dev: every file-producing subcommand and `vrkgrant sign --output` against a fake /dev,
# bind-mounted over the real one inside a private mount namespace (the machine's own /dev is never touched).
# The fake holds what a real /dev holds: stdout and stderr as links to /proc/self/fd, a null and a full device,
# a FIFO, a block device. Each is written in place and stays what it was; a block device and a name that is
# not there are refused and nothing is created; a normal user writes to /dev/stdout as well.
#
# usage: device-names.sh QOMCMD VRKGRANT   (as root: the namespace and the device nodes need it)
set -u

if [ -z "${DEVICE_NAMES_IN_NAMESPACE:-}" ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "SKIP: needs root for a private mount namespace and device nodes"
        exit 0
    fi
    exec env DEVICE_NAMES_IN_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi

. "$(dirname "$0")/preamble.sh" devices "$1"
vrkgrant=$(realpath "$2")
trap 'umount /dev 2>/dev/null; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
source "$(dirname "$(realpath "$0")")/../another-user.sh"
reachable_copy "$scratch/bin" "$program"
checks=0

# The fake /dev. The block device is a loop device number no loop device uses: opening it fails, and a
# write to it could not reach any disk.
fake=$scratch/dev
mkdir "$fake"
ln -s /proc/self/fd/1 "$fake/stdout"
ln -s /proc/self/fd/2 "$fake/stderr"
mknod -m 666 "$fake/null" c 1 3
mknod -m 666 "$fake/full" c 1 7
mkfifo -m 666 "$fake/fifo"
mknod -m 660 "$fake/blockdev" b 7 250
mount --bind "$fake" /dev || { echo "FAIL cannot bind-mount the fake /dev"; exit 1; }

# What /dev holds, as ls shows the kind, mode and target of each entry; it must be the same after each run.
listing() { find /dev -mindepth 1 -printf '%y %m %p %l\n' | sort; }
before=$(listing)

prepare() {
    rm -rf "$scratch/home" "$scratch/work"
    cp -R "$inventory" "$scratch/home"
    mkdir "$scratch/work"
    # Readable by the normal user of the last case; only the work folder is everyone's to write.
    chmod -R a+rX "$scratch/home"
    chmod a+rwx "$scratch/work"
}

# run EXPECTED-EXIT DESCRIPTION WORDS...: qomcmd in work/, standard output to out.txt.
run() {
    local expected=$1 description=$2
    shift 2
    checks=$((checks + 1))
    (cd "$scratch/work" && VRK_HOME=$scratch/home timeout 60 "$program" "$@") >"$scratch/out.txt" 2>"$scratch/err.txt"
    local status=$?
    [ "$status" = "$expected" ] || { fail "$description: exit code $status, expected $expected"; cat "$scratch/out.txt" "$scratch/err.txt"; }
    [ "$(listing)" = "$before" ] || { fail "$description changed /dev:"; diff <(echo "$before") <(listing); }
}

contains() {
    grep -qF -- "$2" "$3" || { fail "$1: '$2' not in $(basename "$3")"; sed 's/^/    /' "$3"; }
}

commands=(
    "GetLog target=gen4sas:drive0"
    "GetDefects target=turbo:t0"
    "FinishTrace target=gen4sas:drive0"
    "CreateSmartCsv target=gen4sas:drive0"
    "CaptureFieldData target=gen4sas:drive0"
    "GenerateClearPrivilegeFile"
    "GenerateFaeClearPrivilegeFile"
)

for command in "${commands[@]}"; do
    read -r -a words <<<"$command"
    start() { [ "${words[0]}" = FinishTrace ] && (cd "$scratch/work" && VRK_HOME=$scratch/home "$program" StartTrace "${words[1]}" >/dev/null); }

    # /dev/stdout, standard output a regular file: the data and the tool's lines both arrive, in order.
    prepare && start
    run 0 "$command filename=/dev/stdout" "${words[@]}" filename=/dev/stdout
    [ -s "$scratch/out.txt" ] || fail "$command filename=/dev/stdout wrote nothing to standard output"
    case ${words[0]} in
    GetLog | GetDefects | FinishTrace | CreateSmartCsv) contains "$command" "------------------------------------" "$scratch/out.txt" ;;
    esac

    # /dev/stdout, standard output a pipe.
    prepare && start
    checks=$((checks + 1))
    (cd "$scratch/work" && VRK_HOME=$scratch/home timeout 60 "$program" "${words[@]}" filename=/dev/stdout) 2>/dev/null | cat >"$scratch/piped.txt"
    [ "${PIPESTATUS[0]}" = 0 ] || fail "$command filename=/dev/stdout into a pipe: exit code ${PIPESTATUS[0]}"
    [ -s "$scratch/piped.txt" ] || fail "$command filename=/dev/stdout into a pipe wrote nothing"

    # A null device and a link to it in the work folder: written in place, the link stays.
    prepare && start
    run 0 "$command filename=/dev/null" "${words[@]}" filename=/dev/null
    prepare && start
    ln -s /dev/null "$scratch/work/sink"
    run 0 "$command filename=sink (a link to /dev/null)" "${words[@]}" filename=sink
    [ -L "$scratch/work/sink" ] || fail "$command replaced the link to /dev/null"

    # A FIFO with a reader takes the bytes.
    prepare && start
    timeout 60 cat /dev/fifo >"$scratch/fifo.txt" &
    reader=$!
    run 0 "$command filename=/dev/fifo" "${words[@]}" filename=/dev/fifo
    wait "$reader"
    [ -s "$scratch/fifo.txt" ] || fail "$command filename=/dev/fifo: the reader got nothing"

    # A device that refuses the bytes, a block device, a name that is not there: the run fails (CaptureFieldData
    # ends a file error with 2).
    failed=1
    [ "${words[0]}" = CaptureFieldData ] && failed=2
    prepare && start
    run $failed "$command filename=/dev/full" "${words[@]}" filename=/dev/full
    prepare && start
    run $failed "$command filename=/dev/blockdev" "${words[@]}" filename=/dev/blockdev
    prepare && start
    run $failed "$command filename=/dev/new.txt" "${words[@]}" filename=/dev/new.txt
done

# A normal user writes to /dev/stdout (nothing in /dev can be created by that user).
prepare
checks=$((checks + 1))
(cd "$scratch/work" && VRK_HOME=$scratch/home setpriv --reuid=65534 --regid=65534 --clear-groups \
    timeout 60 "$program" GetLog target=gen4sas:drive0 filename=/dev/stdout) >"$scratch/user.txt" 2>&1
status=$?
[ "$status" = 0 ] || { fail "GetLog filename=/dev/stdout as user 65534: exit code $status"; cat "$scratch/user.txt"; }
contains "GetLog filename=/dev/stdout as user 65534" "Created Get Log file '/dev/stdout'" "$scratch/user.txt"

# vrkgrant sign --output: a request, a key, then each name.
prepare
(cd "$scratch/work" && VRK_HOME=$scratch/home "$program" GenerateClearPrivilegeFile filename=request.json >/dev/null)
"$vrkgrant" keygen "$scratch/work/grantor.key" >/dev/null
sign() {
    local expected=$1 output=$2
    checks=$((checks + 1))
    "$vrkgrant" sign "$scratch/work/request.json" --key "$scratch/work/grantor.key" --privilege 3 \
        --expires 2099-12-31 --output "$output" >"$scratch/out.txt" 2>"$scratch/err.txt"
    local status=$?
    [ "$status" = "$expected" ] || { fail "vrkgrant sign --output $output: exit code $status, expected $expected"; cat "$scratch/err.txt"; }
    [ "$(listing)" = "$before" ] || { fail "vrkgrant sign --output $output changed /dev:"; diff <(echo "$before") <(listing); }
}
sign 0 /dev/stdout
contains "vrkgrant sign --output /dev/stdout" '"signature"' "$scratch/out.txt"
sign 0 /dev/null
sign 1 /dev/full
sign 1 /dev/blockdev
sign 1 /dev/new.json

echo "$checks checks, $failures failures (output names in /dev)"
[ "$failures" -eq 0 ]
