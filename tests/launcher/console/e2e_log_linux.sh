#!/bin/bash
# The log file that keeps a program's output, with the real Linux launcher and Java VM: System.out, System.err
# and the VM's own messages appended, rotation at the size keeping the count, a link at the log's name never
# followed, a file only its owner can write.
# Usage: e2e_log_linux.sh LAUNCHER CLASSES
set -u
launcher=$1 classes=$2
work=$(mktemp -d /tmp/movra-log-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
exe=$work/app/Tool log=$work/app/tool.log
mkdir -p "$work/app"
cp "$launcher" "$exe"
fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/app/tool.log*; do echo "--- $f" >&2; cat "$f" >&2; done
    exit 1
}
# The .lap: the program, its arguments as main arguments, the log keys and any more lines given.
write_lap() {
    printf '%s\n' "movra.main.class=movra.logtest.Chatty" "-Djava.class.path=$classes" "movra.log.file=tool.log" \
        "$@" >"$work/app/Tool.lap"
}
run() {
    (cd "$work" && "$exe" "$@" >"$work/out" 2>"$work/err")
    rc=$?
}

# Both streams go to the file, appended run after run; the console gets nothing; the file is the owner's only.
write_lap
run 2
[ "$rc" -eq 0 ] || fail "exit code $rc: $(cat "$work/err")"
[ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "output reached the console: $(cat "$work/out" "$work/err")"
for line in "out line 1 " "err line 1 " "out line 2 " "err line 2 "; do
    grep -qxF "$line" "$log" || fail "the log lacks '$line'"
done
[ "$(stat -c %a "$log")" = 600 ] || fail "the log's mode is $(stat -c %a "$log")"
run 1 0 3
[ "$rc" -eq 3 ] || fail "System.exit(3) gave $rc"
[ "$(grep -cxF "out line 1 " "$log")" -eq 2 ] || fail "the second run was not appended"

# The VM's own failure message, and the launcher's report after it.
write_lap "-Xmx1q"
run
[ "$rc" -eq 1 ] || fail "a bad heap size gave $rc"
grep -qF -- "-Xmx1q" "$log" || fail "the VM's message is not in the log"
grep -qF "Error in Java launcher. Cannot create Java VM." "$log" || fail "the launcher's report is not in the log"

# Rotation: at 2 KiB, keeping 2 old files.
rm -f "$work"/app/tool.log*
write_lap "movra.log.file.size=2k" "movra.log.file.count=2"
run 60 100
[ "$rc" -eq 0 ] || fail "exit code $rc"
[ -f "$log" ] && [ -f "$log.1" ] && [ -f "$log.2" ] && [ ! -e "$log.3" ] || fail "rotation kept $(ls "$work/app")"
for f in "$log" "$log.1" "$log.2"; do
    [ "$(stat -c %s "$f")" -le 2048 ] || fail "$f holds $(stat -c %s "$f") bytes"
done
grep -qF "err line 60 " "$log" || fail "the last line is not in the current file"
echo "rotation: $(stat -c '%n=%s' "$log" "$log.1" "$log.2" | xargs -n1 basename | tr '\n' ' ')"

# A link at the log's name is moved aside, never written through; the new log is a file of its own.
rm -f "$work"/app/tool.log*
: >"$work/victim"
ln -s "$work/victim" "$log"
write_lap
run
[ "$rc" -eq 0 ] || fail "exit code $rc with a link at the name: $(cat "$work/err")"
[ ! -s "$work/victim" ] || fail "the link was followed"
[ -f "$log" ] && [ ! -L "$log" ] && grep -qxF "out line 1 " "$log" || fail "no log of its own"
[ -L "$log.1" ] || fail "the link was not moved aside"

# A log that others can write is refused, naming it; nothing is written.
rm -f "$work"/app/tool.log*
: >"$log"
chmod 666 "$log"
run
[ "$rc" -eq 1 ] || fail "a log others can write gave $rc"
[ "$(cat "$work/err")" = "$exe: Error in Java launcher. Cannot write the log file $log: it is not a regular file that only its owner can write" ] ||
    fail "reported: $(cat "$work/err")"
[ ! -s "$log" ] || fail "the refused log was written"
echo ok
