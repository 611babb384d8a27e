#!/bin/bash
# The systemd example's stop on Linux, as systemd performs it: the real launcher, copied under the name the
# unit's ExecStart gives, beside the example's .lap and the example program's jar, is started in the unit's
# way and sent the unit's KillSignal; initiateExit ends main and the launcher exits with 0.
# Usage: e2e_systemd_linux.sh LAUNCHER EXAMPLE_DIR JDK_HOME
set -u
launcher=$1 example=$2 jdk=$3

work=$(mktemp -d /tmp/movra-systemd-XXXXXX)
trap 'rm -rf "$work"' EXIT
out=$work/out err=$work/err
fail() {
    echo "FAIL: $*" >&2
    echo "--- stdout" >&2; cat "$out" >&2 2>/dev/null
    echo "--- stderr" >&2; cat "$err" >&2 2>/dev/null
    exit 1
}
unit=$example/movra-service-example.service
program=$(basename "$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")")
signal=$(sed -n 's/^KillSignal=SIG//p' "$unit")
[ -n "$program" ] && [ -n "$signal" ] || fail "the unit names no program or no KillSignal"

mkdir -p "$work/app/lib"
"$jdk/bin/javac" -d "$work/classes" "$example/java/movra/example/ServiceExample.java" || fail "javac"
"$jdk/bin/jar" cf "$work/app/lib/service-example.jar" -C "$work/classes" . || fail "jar"
cp "$launcher" "$work/app/$program"
cp "$example/$program.lap" "$work/app/"

cd "$work/app" || fail "no app folder"
"./$program" >"$out" 2>"$err" </dev/null &
pid=$!
for _ in $(seq 1 600); do
    grep -qxF "service running" "$out" && break
    sleep 0.05
done
grep -qxF "service running" "$out" || fail "the service never ran"
kill -s "$signal" "$pid"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
printf '%s\n' "service running" "stop requested" "service stopped" | diff - "$out" >&2 || fail "other output"
echo ok
