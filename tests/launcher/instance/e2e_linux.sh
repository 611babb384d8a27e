#!/bin/bash
# One end-to-end case of movra.single.instance on Linux: the real launcher, copied beside a .lap written here,
# starts the test program on the real VM; later starts hand their arguments to it through $XDG_RUNTIME_DIR.
# Another user is played with setpriv. Each case runs in a mount namespace of its own with a private /tmp, where
# a start without a usable $XDG_RUNTIME_DIR keeps the name. Usage: e2e_linux.sh CASE LAUNCHER JAR JDK_HOME
set -u
case_name=$1 launcher=$2 jar=$3 jdk=$4
if [ -z "${MOVRA_PRIVATE_TMP:-}" ]; then
    exec env MOVRA_PRIVATE_TMP=1 unshare -m --propagation private bash "$0" "$@"
fi
mount -t tmpfs -o size=256m,mode=1777 tmpfs /tmp || { echo "FAIL ($case_name): no private /tmp" >&2; exit 1; }
python=/usr/bin/python3

work=$(mktemp -d /tmp/movra-instance-e2e-XXXXXX)
first_pid=
trap '[ -n "$first_pid" ] && kill -9 "$first_pid" 2>/dev/null; kill -9 $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
# Readable by another user (the program's files), while the runtime folder is this user's alone.
chmod 755 "$work"
mkdir -p "$work/app" "$work/run" "$work/elsewhere"
chmod 700 "$work/run"
exe=$work/app/Tool
cp "$launcher" "$exe"
cp "$jar" "$work/app/instance.jar"
export XDG_RUNTIME_DIR=$work/run

fail() {
    echo "FAIL ($case_name): $*" >&2
    for f in "$work"/*.txt "$work/app/Tool.lap"; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}
write_lap() {
    local main=$1
    shift
    printf '%s\n' "movra.java.home.path=$jdk" "movra.main.class=$main" "-Djava.class.path=$work/app/instance.jar" \
        "movra.single.instance=instance-test" "movra.debug.file=$work/trace.txt" "$@" >"$exe.lap"
}
# Starts the first copy in the background and waits until its main runs.
start_first() {
    "$exe" "$@" >"$work/first.txt" 2>&1 &
    first_pid=$!
    for _ in $(seq 300); do
        [ -f "$work/ready" ] && return
        kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended early"
        sleep 0.1
    done
    fail "the first copy's main never ran"
}
wait_first() {
    for _ in $(seq 300); do
        kill -0 "$first_pid" 2>/dev/null || { wait "$first_pid"; first_rc=$?; first_pid=; return; }
        sleep 0.1
    done
    fail "the first copy did not end"
}
# A later start from another folder; sets rc.
later() {
    (cd "$work/elsewhere" && "$exe" "$@") >"$work/later.txt" 2>&1
    rc=$?
}

case $case_name in
HandsOver)
    write_lap movra.test.Instance
    start_first wait "$work/ready" "$work/handed.txt"
    later one "two words" ünï
    [ "$rc" -eq 0 ] || fail "the later start exited $rc"
    ! grep -q "started on its own" "$work/later.txt" || fail "the later start ran the program itself"
    grep -qF "Single instance: the arguments went to the running copy; no VM is started for instance-test" \
        "$work/trace.txt" || fail "no hand-over line in the trace"
    later stop
    [ "$rc" -eq 0 ] || fail "the stopping start exited $rc"
    wait_first
    [ "$first_rc" -eq 0 ] || fail "the first copy exited $first_rc"
    grep -qxF "stopped by a later start" "$work/first.txt" || fail "the first copy was not stopped"
    printf '%s\n' "$work/elsewhere|one two words ünï" "$work/elsewhere|stop" | cmp -s - "$work/handed.txt" ||
        fail "secondInstance got: $(cat "$work/handed.txt")"
    ;;
OtherUserCannotReach)
    # Another user's start with the same runtime folder: refused by the folder's owner and mode, it runs on its
    # own; its arguments never reach the first copy.
    write_lap movra.test.Instance
    start_first wait "$work/ready" "$work/handed.txt"
    chmod 644 "$exe.lap"
    (cd "$work/elsewhere" && setpriv --reuid=65534 --regid=65534 --clear-groups \
        env XDG_RUNTIME_DIR="$work/run" "$exe" quick) >"$work/other.txt" 2>&1 || fail "the other user's start failed"
    grep -qxF "started on its own" "$work/other.txt" || fail "the other user's start did not run on its own"
    # Nor can that user reach the socket directly.
    ! setpriv --reuid=65534 --regid=65534 --clear-groups "$python" -c "
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])" "$work/run/movra-instance-instance-test.sock" 2>/dev/null || fail "another user reached the socket"
    later stop
    wait_first
    [ "$(cat "$work/handed.txt")" = "$work/elsewhere|stop" ] || fail "secondInstance got: $(cat "$work/handed.txt")"
    ;;
StaleAfterKill)
    # A first copy killed outright leaves its socket file; the next start runs normally and holds the name.
    write_lap movra.test.Instance
    start_first wait "$work/ready" "$work/handed.txt"
    kill -9 "$first_pid"
    wait "$first_pid" 2>/dev/null
    first_pid=
    [ -S "$work/run/movra-instance-instance-test.sock" ] || fail "no socket left behind to test with"
    later quick
    [ "$rc" -eq 0 ] || fail "the start after the kill exited $rc"
    grep -qxF "started on its own" "$work/later.txt" || fail "the start after the kill did not run the program"
    grep -qF "Single instance: this is the running copy of instance-test" "$work/trace.txt" ||
        fail "the start after the kill did not take the name"
    ;;
WithoutMethod)
    # A main class without secondInstance: the later start still ends at once; the first copy drops the
    # arguments and says so.
    write_lap movra.test.NoSecondInstance
    start_first "$work/ready" "$work/stop"
    later anything
    [ "$rc" -eq 0 ] || fail "the later start exited $rc"
    for _ in $(seq 100); do
        grep -qF "arguments were dropped" "$work/trace.txt" && break
        sleep 0.1
    done
    grep -qF "Single instance: a later start's arguments were dropped: the main class has no public static void secondInstance(String[])." \
        "$work/trace.txt" || fail "no line about the dropped arguments"
    touch "$work/stop"
    wait_first
    [ "$first_rc" -eq 0 ] || fail "the first copy exited $first_rc"
    ;;
WithoutRuntimeFolder)
    # No $XDG_RUNTIME_DIR (a root shell, su, cron): the name is kept in /tmp/movra-<uid>, made mode 0700, and
    # ten starts at once all reach the running copy.
    write_lap movra.test.Instance
    unset XDG_RUNTIME_DIR
    start_first wait "$work/ready" "$work/handed.txt"
    folder=/tmp/movra-$(id -u)
    [ "$(stat -c '%a %u' "$folder")" = "700 $(id -u)" ] || fail "$folder is $(stat -c '%a %u' "$folder")"
    grep -qxF "Single instance: the name is kept in $folder (XDG_RUNTIME_DIR is not set)" "$work/trace.txt" ||
        fail "the trace does not say where the name is kept"
    pids=()
    for i in $(seq 10); do
        (cd "$work/elsewhere" && "$exe" "n$i" >"$work/start-$i.txt" 2>&1) &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || fail "a start exited $?"; done
    later stop
    wait_first
    [ "$(grep -c "|n[0-9]*$" "$work/handed.txt")" -eq 10 ] || fail "not every start was handed over"
    ! grep -qx "started on its own" "$work"/start-*.txt || fail "a start ran a second copy"
    ;;
FallbackRefused)
    # A /tmp/movra-<uid> that is no folder of this user's alone, or below a /tmp that is not sticky (anyone
    # could rename it), is refused: the start runs on its own and says why, and nothing is made in the folder.
    # Each row: the setup, then the reason.
    write_lap movra.test.Instance
    unset XDG_RUNTIME_DIR
    folder=/tmp/movra-$(id -u)
    mkdir "$work/ours" && chmod 700 "$work/ours"
    for setup in "mkdir $folder && chmod 777 $folder:it is not this user's alone" \
        "mkdir $folder && chmod 700 $folder && chown 65534 $folder:it is not this user's alone" \
        "ln -s $work/ours $folder:it is not a folder" \
        "ln -s $work/ours $folder && chown -h 65534 $folder:it is not a folder" \
        "chmod 0777 /tmp && mkdir -m 700 $folder:/tmp can be written by every user (mode 0777)"; do
        rm -rf "$folder" "$work/trace.txt"
        eval "${setup%%:*}"
        later quick
        chmod 1777 /tmp
        [ "$rc" -eq 0 ] && grep -qxF "started on its own" "$work/later.txt" || fail "($setup) the start did not run"
        grep -qF "Single instance: starting on its own, cannot use instance-test: XDG_RUNTIME_DIR is not set; $folder is refused: ${setup#*:}" \
            "$work/trace.txt" || fail "($setup) no reason in the trace"
        [ -z "$(ls -A "$folder/")" ] || fail "($setup) something was made in $folder"
    done
    rm -rf "$folder"
    ;;
StoppedCopy)
    # The running copy stopped (kill -STOP): 30 starts at once each give up within the five seconds and run on
    # their own, none hangs; once the copy goes on, none of them reaches it.
    write_lap movra.test.Instance
    start_first wait "$work/ready" "$work/handed.txt"
    kill -STOP "$first_pid"
    began=$(date +%s%N)
    for i in $(seq 30); do
        (cd "$work/elsewhere" && "$exe" quick >"$work/start-$i.txt" 2>&1; echo $? >"$work/rc-$i") &
    done
    for _ in $(seq 600); do
        [ "$(ls "$work" | grep -c '^rc-')" -eq 30 ] && break
        sleep 0.1
    done
    took=$((($(date +%s%N) - began) / 1000000))
    done_count=$(ls "$work" | grep -c '^rc-')
    [ "$done_count" -eq 30 ] || fail "$((30 - done_count)) of 30 starts still blocked after $took ms"
    echo "30 starts against a stopped copy ended in $took ms"
    # Five seconds of patience, then a VM of its own each: well within 30 s however loaded the machine.
    [ "$took" -lt 30000 ] || fail "the starts took $took ms"
    [ "$(cat "$work"/rc-* | sort -u)" = 0 ] || fail "a start failed"
    [ "$(cat "$work"/start-*.txt | grep -cxF "started on its own")" -eq 30 ] || fail "a start did not run"
    kill -CONT "$first_pid"
    later stop
    wait_first
    [ "$(cat "$work/handed.txt")" = "$work/elsewhere|stop" ] || fail "secondInstance got: $(cat "$work/handed.txt")"
    ;;
IdleConnections)
    # Three idle connections of the same user hold up no one: a later start is handed over, no second copy.
    write_lap movra.test.Instance
    start_first wait "$work/ready" "$work/handed.txt"
    "$python" -c "
import socket, sys, time
held = []
for _ in range(3):
    s = socket.socket(socket.AF_UNIX)
    s.connect(sys.argv[1])
    held.append(s)
open(sys.argv[2], 'w').close()
time.sleep(30)" "$work/run/movra-instance-instance-test.sock" "$work/idle" &
    idle_pid=$!
    for _ in $(seq 100); do [ -f "$work/idle" ] && break; sleep 0.1; done
    [ -f "$work/idle" ] || fail "the idle connections were not made"
    later one
    [ "$rc" -eq 0 ] || fail "the later start exited $rc"
    ! grep -qxF "started on its own" "$work/later.txt" || fail "the later start ran a second copy"
    kill "$idle_pid"
    later stop
    wait_first
    printf '%s\n' "$work/elsewhere|one" "$work/elsewhere|stop" | cmp -s - "$work/handed.txt" ||
        fail "secondInstance got: $(cat "$work/handed.txt")"
    ;;
AcrossMainReturn)
    # main returns after 1.5 s; 60 starts 20 ms apart across that moment: each start's arguments reach a main or
    # a secondInstance exactly once (a start that ended as handed over got its call; the others ran a copy).
    write_lap movra.test.Relay "-Drelay.out=$work/relay.txt"
    "$exe" hold 1500 >"$work/first.txt" 2>&1 &
    first_pid=$!
    for _ in $(seq 300); do grep -qxF "main hold 1500" "$work/relay.txt" 2>/dev/null && break; sleep 0.01; done
    sleep 0.9
    pids=()
    for i in $(seq 60); do
        (cd "$work/elsewhere" && "$exe" "n$i" >"$work/start-$i.txt" 2>&1; echo $? >"$work/rc-$i") &
        pids+=($!)
        sleep 0.02
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    wait_first
    [ "$(cat "$work"/rc-* | sort -u)" = 0 ] || fail "a start failed"
    for i in $(seq 60); do
        [ "$(grep -cxE "(main|second) n$i" "$work/relay.txt")" -eq 1 ] ||
            fail "start n$i reached $(grep -cxE "(main|second) n$i" "$work/relay.txt") calls"
    done
    echo "across main's return: $(grep -c '^second' "$work/relay.txt") handed over, $(grep -c '^main n' "$work/relay.txt") ran a copy"
    ;;
OtherUserDeliversNothing)
    # A peer of another user that gets past the folder (root, here) delivers nothing to the copy of nobody.
    nobody=$work/nobody
    mkdir -p "$nobody/run" && chmod 700 "$nobody/run" && chown -R 65534:65534 "$nobody"
    write_lap movra.test.Instance
    sed -i "s|^movra.debug.file=.*|movra.debug.file=$nobody/trace.txt|" "$exe.lap"
    chmod 644 "$exe.lap"
    as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups env XDG_RUNTIME_DIR="$nobody/run" "$@"; }
    (cd "$work/elsewhere" && exec setpriv --reuid=65534 --regid=65534 --clear-groups \
        env XDG_RUNTIME_DIR="$nobody/run" "$exe" wait "$nobody/ready" "$nobody/handed.txt") >"$work/first.txt" 2>&1 &
    first_pid=$!
    for _ in $(seq 300); do [ -f "$nobody/ready" ] && break; sleep 0.1; done
    [ -f "$nobody/ready" ] || fail "the first copy's main never ran"
    "$python" -c "
import socket, struct, sys
def text(t):
    b = t.encode()
    return struct.pack('<I', len(b)) + b
message = struct.pack('<I', 2) + text('/intruder') + text('intruder')
s = socket.socket(socket.AF_UNIX)
s.settimeout(3)
s.connect(sys.argv[1])
try:
    s.sendall(struct.pack('<I', len(message)) + message)
    if s.recv(1) == b'\x01':
        s.sendall(b'\x01')
except OSError:
    pass" "$nobody/run/movra-instance-instance-test.sock" || fail "root could not reach the socket to try"
    (cd "$work/elsewhere" && as_nobody "$exe" stop) >"$work/later.txt" 2>&1 || fail "nobody's own start failed"
    wait_first
    [ "$(cat "$nobody/handed.txt")" = "$work/elsewhere|stop" ] || fail "secondInstance got: $(cat "$nobody/handed.txt")"
    ;;
*) fail "unknown case" ;;
esac
echo "ok ($case_name)"
