#!/bin/bash
# End-to-end fault cases of the real launcher: each ends in one report and exit code 1, within a bounded time.
# Usage: faults_e2e.sh CASE LAUNCHER [WINE_RUN] [FAULT_TESTS]
#   Linux cases:   JavaHomeVmIsText LapIsFolder
#   Windows cases: JavaHomeVmIsText LapIsFolder LinkLoops (LAUNCHER is MovraLauncher.exe, run under WINE_RUN;
#                  LinkLoops runs the in-process link-loop tests of FAULT_TESTS on links made here)
set -u
case_name=$1 launcher=$2 wine_run=${3:-} fault_tests=${4:-}

work=$(mktemp -d /tmp/movra-faults-e2e-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app"
if [ -n "$wine_run" ]; then exe=$work/app/Tool.exe; else exe=$work/app/Tool; fi
cp "$launcher" "$exe"
lap=$work/app/Tool.lap
out=$work/out
err=$work/err
rc=0

win() { printf 'Z:%s' "$1" | tr / '\\'; }
fail() {
    echo "FAIL ($case_name): $*" >&2
    [ -f "$lap" ] && { echo "--- .lap" >&2; cat "$lap" >&2; }
    echo "--- stdout" >&2; cat "$out" >&2 2>/dev/null
    echo "--- stderr" >&2; grep -v -e '^[0-9a-f]*:Ret ' "$err" >&2 2>/dev/null
    exit 1
}
# Runs the launcher, at most 60 s; under Wine with the message box traced.
run() {
    if [ -n "$wine_run" ]; then
        "$wine_run" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d 'user32.MessageBoxW' /f \
            >/dev/null 2>&1
        WINEDEBUG=+relay timeout 60 "$wine_run" "$exe" >"$out" 2>"$err"
    else
        ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0 timeout 60 "$exe" >"$out" 2>"$err"
    fi
    rc=$?
    [ "$rc" -ne 124 ] || fail "the launcher did not end within 60 s"
}
# The report: on Linux one line on standard error (the executable's path, ": ", the text); under Wine the text
# of the warning box in the relay trace (backslashes doubled).
expect_report() {
    local text="Error in Java launcher. $1"
    if [ -n "$wine_run" ]; then
        local box
        box=$(sed -n 's/.*Call user32\.MessageBoxW([0-9a-f]*,[0-9a-f]* L"\(.*\)",[0-9a-f]* L".*/\1/p' "$err")
        [ "$box" = "${text//\\/\\\\}" ] || fail "box text '$box', expected '$text'"
    else
        grep -qxF -- "$exe: $text" "$err" || fail "no report '$text'"
    fi
    [ "$rc" -eq 1 ] || fail "exit code $rc, expected 1"
}
path_of() { if [ -n "$wine_run" ]; then win "$1"; else printf '%s' "$1"; fi; }

case $case_name in
JavaHomeVmIsText)
    # A Java home laid out as the selection expects, whose VM library is a text file.
    home=$work/home
    if [ -n "$wine_run" ]; then vm=$home/bin/server/jvm.dll; else vm=$home/lib/server/libjvm.so; fi
    mkdir -p "$(dirname "$vm")"
    echo "this is not a library" >"$vm"
    printf '%s\n' "movra.java.home.path=$(path_of "$home")" "movra.main.class=movra.Main" >"$lap"
    run
    expect_report "Cannot load the Java VM library $(path_of "$vm")"
    ;;
LapIsFolder)
    mkdir "$lap"
    run
    expect_report "Could not open file $(path_of "$lap")"
    ;;
LinkLoops)
    lib=$work/lib
    mkdir -p "$lib/sub/deeper"
    touch "$lib/a.jar" "$lib/sub/b.jar" "$lib/sub/deeper/c.jar"
    ln -s . "$lib/self"
    ln -s .. "$lib/sub/up"
    ln -s "$lib" "$lib/sub/deeper/top"
    ln -s "$lib/pong" "$lib/ping"
    ln -s "$lib/ping" "$lib/pong"
    MOVRA_FAULTS_LINK_LOOP=$(win "$lib") timeout 120 "$wine_run" "$fault_tests" --gtest_filter='LinkLoop.*' \
        >"$out" 2>"$err"
    rc=$?
    grep -q '^\[  PASSED  \] 2 tests' "$out" || fail "the link-loop tests did not pass (exit code $rc)"
    ;;
*)
    fail "unknown case"
    ;;
esac
exit 0
