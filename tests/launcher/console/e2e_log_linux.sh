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
# The program's classes too, so another user can reach them wherever the build lies (a clone in /root).
cp -R "$classes" "$work/classes" && classes=$work/classes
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

# A file-size limit (ulimit -f, systemd's LimitFSIZE=) is too little room, never the end of the program: with
# the log already at the limit, a program that prints exits 0 and a VM that cannot start exits 1, as they do
# without the limit, and standard error says the log cannot be written. Each row: the exit code, the .lap line.
for row in "0:-Dnothing=added" "1:-Xmx1q"; do
    rm -f "$work"/app/tool.log*
    yes "old line" | head -c 4096 >"$log"
    write_lap "${row#*:}"
    (cd "$work" && ulimit -f 4 && exec "$exe" 5 >"$work/out" 2>"$work/err")
    rc=$?
    [ "$rc" -eq "${row%%:*}" ] || fail "under ulimit -f 4 with ${row#*:}: exit code $rc: $(cat "$work/err")"
    grep -qF "the log file $log cannot be written (File too large)" "$work/err" ||
        fail "under ulimit -f 4 with ${row#*:}: standard error says: $(cat "$work/err")"
    [ "$(stat -c %s "$log")" -eq 4096 ] || fail "the log at the limit holds $(stat -c %s "$log") bytes"
done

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

# A log that is not the user's own is refused, named on standard error, and nothing is written to it: the
# program runs with its output on the console. Each row: what is at the log's name, the reason reported.
# The victim is user 3000 where the test runs as root (root may move another user's link aside), the attacker
# user 4242; what the victim runs is copied where it can reach it.
victim_run() {
    if [ "$(id -u)" = 0 ]; then
        (cd "$work" && setpriv --reuid=3000 --regid=3000 --clear-groups "$exe" "$@" >"$work/out" 2>"$work/err")
    else
        (cd "$work" && "$exe" "$@" >"$work/out" 2>"$work/err")
    fi
    rc=$?
}
as_attacker() { setpriv --reuid=4242 --regid=4242 --clear-groups "$@"; }
expect_refused_log() {
    local description=$1 reason=$2 name=$3
    victim_run
    [ "$rc" -eq 0 ] || fail "$description: exit code $rc: $(cat "$work/err")"
    grep -qxF "out line 1 " "$work/out" || fail "$description: the output did not reach the console"
    grep -F "Cannot write the log file $name: $reason" "$work/err" | grep -qF "(the output is not kept in it)" ||
        fail "$description: reported: $(cat "$work/err")"
    [ ! -s "$work/victim" ] || fail "$description: the victim's file was written"
}
if [ "$(id -u)" = 0 ]; then
    chmod 755 "$work" "$work/app"
    chown -R 3000:3000 "$work/app"
fi
shared=$work/shared
mkdir -m 1777 "$shared"
for row in others-write group-write hard-link planted-link folder-above; do
    rm -rf "$work"/app/tool.log* "$shared"/* "$work/attacker"
    : >"$work/victim"
    [ "$(id -u)" = 0 ] && chown 3000:3000 "$work/victim"
    name=$log
    write_lap
    case $row in
    others-write) : >"$log"; chmod 666 "$log"; reason="it can be written by every user (mode 0666)" ;;
    group-write) : >"$log"; chmod 620 "$log"; reason="it can be written by group" ;;
    hard-link)
        # Another user links the victim's file into a shared folder under the log's name (fs.protected_hardlinks
        # set to 0 lets any user do it; root stands in for that user here).
        [ "$(id -u)" = 0 ] || continue
        ln "$work/victim" "$shared/tool.log"
        name=$shared/tool.log; write_lap "movra.log.file=$name"; reason="it has 2 names" ;;
    planted-link)
        [ "$(id -u)" = 0 ] || continue
        as_attacker ln -s "$work/victim" "$shared/tool.log"
        name=$shared/tool.log; write_lap "movra.log.file=$name"
        reason="it is a symbolic link, which is not followed" ;;
    folder-above)
        [ "$(id -u)" = 0 ] || continue
        mkdir -m 1777 "$work/attacker"; chown 4242:4242 "$work/attacker"
        mkdir "$work/attacker/logs"; chown 3000:3000 "$work/attacker/logs"
        name=$work/attacker/logs/tool.log; write_lap "movra.log.file=$name"
        reason="$work/attacker belongs to user 4242, neither this user nor root" ;;
    esac
    [ "$(id -u)" = 0 ] && [ -e "$log" ] && chown 3000:3000 "$log"
    expect_refused_log "$row" "$reason" "$name"
    [ ! -f "$log" ] || [ ! -s "$log" ] || fail "$row: the refused log was written"
    [ "$row" != planted-link ] || [ -L "$shared/tool.log" ] || fail "planted-link: the link was not kept"
done
echo ok
