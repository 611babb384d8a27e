#!/bin/bash
# The log file under strain, with the real Linux launcher and Java VM: lines written in pieces stay whole
# across rotations, a thousand old files, a full disk (a small tmpfs in a mount namespace of its own), the
# size and count limits, a last piece that exactly fills the file.
# Usage: e2e_log_faults_linux.sh CASE LAUNCHER CLASSES
set -u
case_name=$1 launcher=$2 classes=$3
if [ -z "${MOVRA_PRIVATE_MOUNTS:-}" ]; then
    exec env MOVRA_PRIVATE_MOUNTS=1 unshare -m --propagation private bash "$0" "$@"
fi
work=$(mktemp -d /tmp/movra-log-faults-XXXXXX)
trap 'umount "$work/disk" 2>/dev/null; rm -rf "$work"' EXIT
exe=$work/app/Tool log=$work/app/tool.log
mkdir -p "$work/app"
cp "$launcher" "$exe"
fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- standard error" >&2
    head -c 2000 "$work/err" >&2
    exit 1
}
write_lap() {
    printf '%s\n' "movra.main.class=movra.logtest.Pieces" "-Djava.class.path=$classes" \
        "movra.debug.file=$work/trace.txt" "$@" >"$work/app/Tool.lap"
}
run() {
    (cd "$work" && "$exe" "$@" >"$work/out" 2>"$work/err")
    rc=$?
}
# Every file of the log begins at a line's start and ends at a line's end.
lines_whole() {
    for f in "$@"; do
        [ -s "$f" ] || fail "$f is empty"
        [ "$(tail -c 1 "$f" | od -An -c | tr -d ' ')" = '\n' ] || fail "$f ends mid-line"
        head -n 1 "$f" | grep -qE '^(line|after|Java launcher:) ' || fail "$f begins mid-line: $(head -c 60 "$f")"
        ! grep -vqE '^((line|after) [0-9]+ x*|Java launcher: .*|last line on standard error)$' "$f" ||
            fail "$f holds a broken line: $(grep -vE '^((line|after) [0-9]+ x*|Java launcher: .*|last line on standard error)$' "$f" | head -1)"
    done
}

case $case_name in
LinesWhole)
    # Lines written in two pieces each, rotated at 4 KiB: no file begins or ends mid-line, none is lost.
    write_lap "movra.log.file=tool.log" "movra.log.file.size=4k" "movra.log.file.count=1000"
    run 20000 97
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    files=("$work"/app/tool.log*)
    lines_whole "${files[@]}"
    [ "$(cat "${files[@]}" | grep -c '^line ')" -eq 20000 ] || fail "lines were lost"
    ;;
ManyOldFiles)
    # count=1000: each rotation renames one file and removes one, whatever the count. The old files take the
    # next number each (the highest is the newest); past the count the lowest go.
    write_lap "movra.log.file=tool.log" "movra.log.file.size=4k" "movra.log.file.count=1000"
    began=$(date +%s%N)
    run 50000 99
    took=$((($(date +%s%N) - began) / 1000000))
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    echo "5 MB through size=4k, count=1000: $took ms"
    old=$(ls "$work/app" | grep -c '^tool\.log\.[0-9]*$')
    [ "$old" -eq 1000 ] || fail "$old old files kept, not 1000"
    highest=$(ls "$work/app" | sed -n 's/^tool\.log\.\([0-9]*\)$/\1/p' | sort -n | tail -1)
    lowest=$(ls "$work/app" | sed -n 's/^tool\.log\.\([0-9]*\)$/\1/p' | sort -n | head -1)
    [ "$((highest - lowest))" -eq 999 ] || fail "the old files run from $lowest to $highest"
    # The newest old file ends just before the log begins.
    last=$(tail -n 1 "$log.$highest" | cut -d' ' -f2)
    first=$(head -n 1 "$log" | cut -d' ' -f2)
    [ "$((last + 1))" -eq "$first" ] || fail "tool.log.$highest ends at line $last, tool.log begins at $first"
    lines_whole "$work"/app/tool.log*
    ;;
FullDisk)
    # A 1 MiB disk with 600 KiB taken: the log fills the rest, then the output is lost, told once on standard
    # error and in the trace; the old files keep their lines (no rotation on a full disk). Room given back, the
    # log goes on after a line that marks the gap.
    mkdir "$work/disk"
    mount -t tmpfs -o size=1m tmpfs "$work/disk" || fail "no tmpfs"
    head -c $((600 * 1024)) /dev/zero >"$work/disk/filler"
    write_lap "movra.log.file=$work/disk/tool.log" "movra.log.file.size=128k" "movra.log.file.count=3"
    (cd "$work" && "$exe" 6000 99 "$work/go" 100 >"$work/out" 2>"$work/err") &
    pid=$!
    for _ in $(seq 600); do
        grep -qF "cannot be written" "$work/trace.txt" 2>/dev/null && break
        sleep 0.05
    done
    grep -qF "cannot be written" "$work/trace.txt" 2>/dev/null || fail "the trace never said the log fails"
    sleep 0.5
    ls -l "$work/disk" >"$work/while-full"
    rm "$work/disk/filler"
    touch "$work/go"
    wait "$pid"
    rc=$?
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    files=("$work"/disk/tool.log*)
    lines_whole "${files[@]}"
    cat "${files[@]}" | grep -qx "line 1 x*" || fail "the oldest lines were pushed out: $(cat "$work/while-full")"
    [ "$(grep -c "cannot be written" "$work/err")" -eq 1 ] || fail "standard error did not say once that output is lost"
    grep -qE "^Java launcher: the log file $work/disk/tool.log is written again; [0-9]+ bytes of output were lost\.$" \
        "$work/err" || fail "standard error did not say how much was lost"
    cat "$work"/disk/tool.log* |
        grep -qE "^Java launcher: [0-9]+ bytes of output were lost here\.$" ||
        fail "no line marks the gap: $(grep -h "Java launcher" "$work"/disk/tool.log*)"
    [ "$(grep -c "cannot be written" "$work/trace.txt")" -eq 1 ] || fail "the trace did not say once"
    grep -qx "after 100 x*" "$work/disk/tool.log" || fail "the output after the room came back is missing"
    grep -qx "last line on standard error" "$work/disk/tool.log" || fail "the last line is missing"
    ;;
StillFullAtTheEnd)
    # A disk that stays full: the end tells how much was lost; the old files keep their lines.
    mkdir "$work/disk"
    mount -t tmpfs -o size=1m tmpfs "$work/disk" || fail "no tmpfs"
    head -c $((600 * 1024)) /dev/zero >"$work/disk/filler"
    write_lap "movra.log.file=$work/disk/tool.log" "movra.log.file.size=128k" "movra.log.file.count=3"
    run 6000 99
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    lines_whole "$work"/disk/tool.log*
    cat "$work"/disk/tool.log* | grep -qx "line 1 x*" || fail "the oldest lines were pushed out"
    [ "$(grep -c "cannot be written" "$work/err")" -eq 1 ] || fail "standard error did not say once that output is lost"
    grep -qE "^Java launcher: [0-9]+ bytes of output were lost: the log file $work/disk/tool.log could not be written\.$" \
        "$work/err" || fail "standard error did not say how much was lost"
    grep -qE "^Java launcher: [0-9]+ bytes of output were lost" "$work/trace.txt" || fail "the trace did not say how much"
    ;;
Limits)
    # The size from 1k, the count up to 1000: the bounds are taken, one past them refused with the key named.
    for value in "size=1k:0" "size=1023:1" "count=1000:0" "count=1001:1"; do
        write_lap "movra.log.file=tool.log" "movra.log.file.${value%:*}"
        run 30 99
        [ "$rc" -eq "${value#*:}" ] || fail "movra.log.file.${value%:*} gave exit code $rc"
        if [ "${value#*:}" -eq 1 ]; then
            grep -qF "movra.log.file.${value%%=*}" "$work/err" || fail "the refusal does not name the key"
        fi
    done
    write_lap "movra.log.file=tool.log" "movra.log.file.size=1k"
    rm -f "$work"/app/tool.log*
    run 30 99
    [ "$(stat -c %s "$log")" -le 1024 ] && [ -f "$log.1" ] || fail "size=1k does not rotate at 1024 bytes"
    ;;
ExactFill)
    # Ten lines of 100 bytes, then 24 bytes without a line end: exactly 1024, one file, no rotation.
    write_lap "movra.log.file=tool.log" "movra.log.file.size=1k"
    run 10 99 - 0 "the last piece, 24 bytes"
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    [ "$(stat -c %s "$log")" -eq 1024 ] || fail "the log holds $(stat -c %s "$log") bytes"
    [ ! -e "$log.1" ] || fail "the log was rotated early"
    ;;
*) fail "unknown case" ;;
esac
echo "ok ($case_name)"
