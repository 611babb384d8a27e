#!/bin/bash
# One end-to-end case of movra.single.instance on Linux: the real launcher, copied beside a .lap written here,
# starts the test program on the real VM; later starts hand their arguments to it through $XDG_RUNTIME_DIR.
# Another user is played with setpriv. Usage: e2e_linux.sh CASE LAUNCHER JAR JDK_HOME
set -u
case_name=$1 launcher=$2 jar=$3 jdk=$4

work=$(mktemp -d /tmp/movra-instance-e2e-XXXXXX)
first_pid=
trap '[ -n "$first_pid" ] && kill -9 "$first_pid" 2>/dev/null; rm -rf "$work"' EXIT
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
    printf '%s\n' "movra.java.home.path=$jdk" "movra.main.class=$1" "-Djava.class.path=$work/app/instance.jar" \
        "movra.single.instance=instance-test" "movra.debug.file=$work/trace.txt" >"$exe.lap"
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
    ! setpriv --reuid=65534 --regid=65534 --clear-groups python3 -c "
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
    # No $XDG_RUNTIME_DIR: the name cannot be used, every start runs on its own, and the trace says why.
    write_lap movra.test.Instance
    unset XDG_RUNTIME_DIR
    later quick
    [ "$rc" -eq 0 ] && grep -qxF "started on its own" "$work/later.txt" || fail "the start did not run"
    grep -qxF "Single instance: starting on its own, cannot use instance-test: XDG_RUNTIME_DIR is not set" \
        "$work/trace.txt" || fail "no reason in the trace"
    ;;
*) fail "unknown case" ;;
esac
echo "ok ($case_name)"
