#!/bin/bash
# The log file on a full disk under Wine: the real MovraLauncher.exe runs the test VM library, which writes many
# short lines; the log lies on a 1 MiB tmpfs with 600 KiB taken, in a mount namespace of its own, served by a
# Wine server of its own (the build's server would not see the mount) on a prefix that shares the build's
# drive C. The old files keep their lines, every file ends at a line end, the loss is told once on standard
# error and in the trace, with the bytes lost at the end.
# Usage: e2e_log_wine.sh WINE_RUN LAUNCHER_EXE TEST_VM_DLL
set -u
wine_run=$1 launcher=$2 testvm=$3
if [ -z "${MOVRA_PRIVATE_MOUNTS:-}" ]; then
    exec env MOVRA_PRIVATE_MOUNTS=1 unshare -m --propagation private bash "$0" "$@"
fi
prefix=$(dirname "$wine_run")/wineprefix
"$wine_run" cmd /c exit >/dev/null 2>&1 # the build's prefix made, when it is not yet
work=$(mktemp -d "${TMPDIR:-/tmp}/movra-log-wine-XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
unset DISPLAY
trap 'wineserver -k 2>/dev/null; umount "$work/disk" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/prefix/dosdevices" "$work/disk" "$work/app" "$work/vm"
cp -p "$prefix/.update-timestamp" "$prefix"/*.reg "$work/prefix/"
ln -s "$prefix/drive_c" "$work/prefix/drive_c"
ln -s "$prefix/drive_c" "$work/prefix/dosdevices/c:"
ln -s / "$work/prefix/dosdevices/z:"
fail() {
    echo "FAIL: $*" >&2
    echo "--- standard error" >&2
    cat "$work/err" >&2
    ls -l "$work/disk" >&2
    exit 1
}
mount -t tmpfs -o size=1m,mode=0755 tmpfs "$work/disk" || fail "no tmpfs"
head -c $((600 * 1024)) /dev/zero >"$work/disk/filler"
cp "$launcher" "$work/app/Tool.exe"
cp "$testvm" "$work/vm/jvm.dll"
win() { printf 'Z:%s' "$1" | tr / '\\'; }
log=$work/disk/tool.log
printf '%s\r\n' "movra.jvm.path=$(win "$work/vm/jvm.dll")" "movra.main.class=com.acme.Main" \
    "-Dtestvm.mode=main-prints-many" "-Dtestvm.lines=40000" "movra.log.file=$(win "$log")" \
    "movra.log.file.size=128k" "movra.log.file.count=3" "movra.debug.file=$(win "$work/trace.txt")" \
    >"$work/app/Tool.lap"
/usr/lib/wine/wine64 "$work/app/Tool.exe" >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
for f in "$log"*; do
    [ -s "$f" ] || fail "$f is empty"
    [ "$(tail -c 2 "$f" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$f ends mid-line"
    ! grep -qvaE $'^main writes line [0-9]+\r$' "$f" || fail "$f holds a broken line"
done
cat "$log"* | grep -qax $'main writes line 1\r' || fail "the oldest lines were pushed out"
[ "$(grep -c "cannot be written" "$work/err")" -eq 1 ] || fail "standard error did not say once that output is lost"
grep -qE "^Java launcher: [0-9]+ bytes of output were lost: the log file .*tool.log could not be written\." \
    "$work/err" || fail "standard error did not say how much was lost"
[ "$(grep -c "cannot be written" "$work/trace.txt")" -eq 1 ] || fail "the trace did not say once"
grep -qE "^Java launcher: [0-9]+ bytes of output were lost" "$work/trace.txt" || fail "the trace did not say how much"
echo ok
