#!/bin/bash
# One end-to-end case of movra.single.instance under Wine: the real MovraLauncher.exe runs the test VM library,
# which records main and secondInstance calls; later starts hand their arguments over a named pipe.
# Usage: e2e_wine.sh CASE WINE_RUN LAUNCHER_EXE TEST_VM_DLL
set -u
case_name=$1 wine_run=$2 launcher=$3 testvm=$4

work=$(mktemp -d /tmp/movra-instance-wine-XXXXXX)
first_pid=
trap '[ -n "$first_pid" ] && kill -9 "$first_pid" 2>/dev/null; kill -9 $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/vm" "$work/elsewhere"
exe=$work/app/Tool.exe
cp "$launcher" "$exe"
cp "$testvm" "$work/vm/jvm.dll"
record=$work/vm/jvm.dll.record
# Tests share the build's Wine prefix: each case has a name of its own.
name=instance-$(basename "$work")

win() { printf 'Z:%s' "$1" | tr / '\\'; }
fail() {
    echo "FAIL ($case_name): $*" >&2
    for f in "$work"/*.txt "$record"; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
    exit 1
}
write_lap() {
    printf '%s\r\n' "movra.jvm.path=$(win "$work/vm/jvm.dll")" "movra.main.class=com.acme.Main" \
        "movra.single.instance=$name" "movra.debug.file=$(win "$work/trace.txt")" "$@" >"$work/app/Tool.lap"
}
main_calls() { grep -c '^CallStaticVoidMethod com/acme/Main main' "$record" 2>/dev/null; }
start_first() {
    "$wine_run" "$exe" first >"$work/first.txt" 2>&1 &
    first_pid=$!
    for _ in $(seq 300); do
        [ "$(main_calls)" = 1 ] && return
        kill -0 "$first_pid" 2>/dev/null || fail "the first copy ended early"
        sleep 0.1
    done
    fail "the first copy's main never ran"
}
later() {
    (cd "$work/elsewhere" && "$wine_run" "$exe" "$@") >"$work/later.txt" 2>&1
    rc=$?
}
wait_for() {
    for _ in $(seq 200); do
        grep -qF -- "$1" "$2" 2>/dev/null && return
        sleep 0.1
    done
    fail "no '$1' in $2"
}

case $case_name in
HandsOver)
    write_lap "-Dtestvm.mode=main-waits-for-stop"
    start_first
    later one "two words" Ж
    [ "$rc" -eq 0 ] || fail "the later start exited $rc"
    wait_for "second arg[2]=Ж" "$record"
    later stop
    [ "$rc" -eq 0 ] || fail "the stopping start exited $rc"
    wait "$first_pid"
    first_rc=$? first_pid=
    [ "$first_rc" -eq 0 ] || fail "the first copy exited $first_rc"
    [ "$(main_calls)" = 1 ] || fail "a later start ran main itself"
    dir=$(win "$work/elsewhere")
    printf '%s\n' "CallStaticObjectMethod java/lang/System setProperty movra.instance.dir=$dir" \
        "CallStaticVoidMethod com/acme/Main secondInstance length=3" "second arg[0]=one" "second arg[1]=two words" \
        "second arg[2]=Ж" "CallStaticObjectMethod java/lang/System setProperty movra.instance.dir=$dir" \
        "CallStaticVoidMethod com/acme/Main secondInstance length=1" "second arg[0]=stop" >"$work/expected.txt"
    sed -n '/setProperty/,$p' "$record" | grep -E '^(CallStaticVoidMethod|CallStaticObjectMethod|second arg)' |
        grep -v ' main ' >"$work/calls.txt"
    diff "$work/expected.txt" "$work/calls.txt" >&2 || fail "secondInstance calls differ"
    ;;
StaleAfterKill)
    write_lap "-Dtestvm.mode=main-waits-for-stop"
    start_first
    kill -9 "$first_pid"
    wait "$first_pid" 2>/dev/null
    first_pid=
    write_lap
    later again
    [ "$rc" -eq 0 ] || fail "the start after the kill exited $rc"
    [ "$(main_calls)" = 2 ] || fail "the start after the kill did not run main"
    grep -qF "Single instance: this is the running copy of $name" "$work/trace.txt" || fail "the name was not taken"
    ;;
WithoutMethod)
    write_lap "-Dtestvm.mode=main-waits-for-stop" "-Dtestvm.mode=no-second-instance"
    start_first
    later anything
    [ "$rc" -eq 0 ] || fail "the later start exited $rc"
    wait_for "arguments were dropped" "$work/trace.txt"
    [ "$(main_calls)" = 1 ] || fail "the later start ran main"
    ;;
StoppedCopy)
    # The running copy stopped (kill -STOP): 30 starts at once each give up within the five seconds and run on
    # their own, none hangs; once the copy goes on, none of them reaches it.
    write_lap "-Dtestvm.mode=main-waits-for-stop"
    start_first
    kill -STOP "$first_pid"
    write_lap "-Dtestvm.mode=main-prints"
    began=$(date +%s%N)
    for i in $(seq 30); do
        (cd "$work/elsewhere" && "$wine_run" "$exe" "n$i" >"$work/start-$i.out" 2>&1; echo $? >"$work/rc-$i") &
    done
    for _ in $(seq 900); do
        [ "$(ls "$work" | grep -c '^rc-')" -eq 30 ] && break
        sleep 0.1
    done
    took=$((($(date +%s%N) - began) / 1000000))
    done_count=$(ls "$work" | grep -c '^rc-')
    [ "$done_count" -eq 30 ] || fail "$((30 - done_count)) of 30 starts still blocked after $took ms"
    echo "30 starts against a stopped copy ended in $took ms"
    [ "$(cat "$work"/rc-* | sort -u)" = 0 ] || fail "a start failed"
    # Each ran its own copy (counted from their outputs: 30 processes appending to one record may lose lines).
    [ "$(cat "$work"/start-*.out | grep -c "main writes to standard output")" = 30 ] || fail "a start did not run"
    kill -CONT "$first_pid"
    later stop
    [ "$rc" -eq 0 ] || fail "the stopping start exited $rc"
    wait "$first_pid"
    first_pid=
    [ "$(grep -c '^second arg\[0\]=' "$record")" = 1 ] || fail "a start that gave up reached the copy"
    ;;
AcrossMainReturn)
    # main returns after 1.5 s; 60 starts 20 ms apart across that moment: each start's arguments reach a main or
    # a secondInstance exactly once (a start that ended as handed over got its call; the others ran a copy).
    write_lap "-Dtestvm.mode=main-sleeps" "-Dtestvm.main.ms=1500"
    "$wine_run" "$exe" first >"$work/first.txt" 2>&1 &
    first_pid=$!
    for _ in $(seq 300); do [ "$(main_calls)" = 1 ] && break; sleep 0.01; done
    write_lap "-Dtestvm.mode=main-sleeps"
    sleep 0.9
    pids=()
    for i in $(seq 60); do
        (cd "$work/elsewhere" && "$wine_run" "$exe" "n$i" >"$work/start-$i.out" 2>&1; echo $? >"$work/rc-$i") &
        pids+=($!)
        sleep 0.02
    done
    for pid in "${pids[@]}"; do wait "$pid"; done
    wait "$first_pid"
    first_pid=
    [ "$(cat "$work"/rc-* | sort -u)" = 0 ] || fail "a start failed"
    for i in $(seq 60); do
        calls=$(grep -cxE "(second )?arg\[0\]=n$i" "$record")
        [ "$calls" -eq 1 ] || fail "start n$i reached $calls calls"
    done
    echo "across main's return: $(grep -c '^second arg\[0\]=n' "$record") handed over, $(grep -c '^arg\[0\]=n' "$record") ran a copy"
    ;;
*) fail "unknown case" ;;
esac
echo "ok ($case_name)"
