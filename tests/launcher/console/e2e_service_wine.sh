#!/bin/bash
# The life of a Windows service under Wine, in a prefix of its own: the real MovraConsole64.exe, copied as
# Tool.exe beside its .lap, registers itself, is started and stopped by Wine's service manager, removes itself;
# then a service that fails to start reports to the event log and the debug trace.
# The GUI program and the service keep their output in a log file when one is configured.
# Usage: e2e_service_wine.sh CONSOLE_EXE TESTVM_DIR GUI_EXE
set -u
console=$1 testvm=$2 gui_program=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/movra-service-wine-XXXXXX")
# The prefix has a home of its own and no menu builder: nothing of the install is left outside the case's folder.
export WINEPREFIX=$work/prefix HOME=$work/home LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$HOME"
wine=/usr/lib/wine/wine64
services_err=$work/services.err
cleanup() { wineserver -k >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT
# Making a prefix leaves a second service manager behind; the prefix is made first and its server stopped.
mkdir -p "$WINEPREFIX"
WINEDEBUG=-all wineboot -i >/dev/null 2>&1 </dev/null
wineserver -k >/dev/null 2>&1
wineserver -w
# A server that lives through the whole test: without it the services die between two commands. The first
# process then starts the service manager, and every service inherits its environment and its standard handles:
# the event log's messages are on, and they go to a file (a pipe would never end).
wineserver -p >/dev/null 2>&1
export WINEDEBUG=-all,err+eventlog,fixme+advapi
wineboot >"$work/services.out" 2>"$services_err" </dev/null

mkdir -p "$work/app" "$work/home/bin/server"
exe=$work/app/Tool.exe
cp "$console" "$exe"
lap=$work/app/Tool.lap
vm=$work/home/bin/server/jvm.dll
cp "$testvm/jvm.dll" "$vm"
record=$vm.record
trace=$work/trace.txt
name=MovraTestService
key="HKLM\\System\\CurrentControlSet\\Services\\$name"
event_key="HKLM\\System\\CurrentControlSet\\Services\\EventLog\\Application\\$name"
out=$work/out err=$work/err rc=0

win() { printf 'Z:%s' "$1" | tr / '\\'; }
fail() {
    echo "FAIL: $*" >&2
    echo "--- .lap" >&2; cat "$lap" >&2
    echo "--- record" >&2; cat "$record" >&2 2>/dev/null
    echo "--- stdout" >&2; cat "$out" >&2 2>/dev/null
    echo "--- stderr" >&2; cat "$err" >&2 2>/dev/null
    echo "--- services" >&2; cat "$services_err" >&2
    exit 1
}
write_lap() {
    printf '%s\r\n' "movra.java.home.path=$(win "$work/home")" "movra.main.class=com.acme.Main" \
        "movra.service.name=$name" "movra.service.display.name=Movra Test Service" \
        "movra.service.description=Runs the test VM as a service." "movra.service.option.install=-install" \
        "movra.service.option.uninstall=-uninstall" "$@" >"$lap"
}
# Runs a Wine command with its output in files.
run() {
    "$wine" "$@" >"$out" 2>"$err" </dev/null
    rc=$?
}
expect_rc() { [ "$rc" -eq "$1" ] || fail "exit code $rc, expected $1"; }
expect_out() { [ "$(tr -d '\r' <"$out")" = "$1" ] || fail "standard output '$(cat "$out")', expected '$1'"; }
expect_err() { [ "$(tr -d '\r' <"$err")" = "$1" ] || fail "standard error '$(cat "$err")', expected '$1'"; }
# Installs and starts the service, and waits until main has been entered.
start_service() {
    rm -f "$record"
    run "$exe" -install "$@"
    expect_rc 0
    cp "$out" "$work/install.out"
    run net start "$name"
    wait_for "$record" "CallStaticVoidMethod com/acme/Main main length=$#"
}
uninstall() {
    run "$exe" -uninstall
    expect_rc 0
}
# Waits (bounded, so that a broken service cannot hang the suite) until a file holds a line.
wait_for() {
    for _ in $(seq 1 600); do
        grep -qaF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "'$2' never appeared in $1"
}
count() { grep -caxF -- "$2" "$1"; }
# One field of the service's status as sc reports it: STATE, WIN32_EXIT_CODE or SERVICE_EXIT_CODE.
status_field() {
    "$wine" sc query "$name" 2>/dev/null </dev/null | tr -d '\r' | sed -n "s/^ *$1 *: *\([0-9]*\).*/\1/p"
}
wait_for_state() {
    for _ in $(seq 1 300); do
        [ "$(status_field STATE)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "the service never reached state $1 (now $(status_field STATE))"
}
# True while the registry holds the key.
registered() { "$wine" reg query "$1" >/dev/null 2>&1 </dev/null; }
# The values of a registry key, one "name type data" a line.
registry_values() { "$wine" reg query "$1" 2>/dev/null </dev/null | tr -d '\r' | sed 's/^ *//; s/    */ /g'; }

# The stop's request detaches slowly: the VM must not be destroyed before it has.
write_lap "-Dtestvm.mode=main-waits-for-exit" "-Dtestvm.mode=slow-detach"

# Install: one line on standard output; the registry holds what the configuration names.
run "$exe" -install one "two words"
expect_rc 0
expect_out "Registered the service $name (Movra Test Service), started on demand as: \"$(win "$exe")\" one \"two words\""
registry_values "$key" >"$work/registry"
for line in "DisplayName REG_SZ Movra Test Service" "Description REG_SZ Runs the test VM as a service." \
    "ImagePath REG_SZ \"$(win "$exe")\" one \"two words\"" "Start REG_DWORD 0x3" "Type REG_DWORD 0x10"; do
    grep -qxF -- "$line" "$work/registry" || fail "registry lacks '$line'"
done
# Without the service's other keys nothing more is registered: started on demand, as LocalSystem, no
# dependencies, no recovery.
grep -qxF "ObjectName REG_SZ LocalSystem" "$work/registry" || fail "not registered as LocalSystem"
! grep -qE "^(DelayedAutostart|DependOnService|FailureActions)" "$work/registry" || fail "registered more than asked"
# Arguments without an environment reference are not kept beside the service.
! registered "$key\\Parameters" || fail "arguments kept without need"
# The program is the message file of the event source named like the service.
registry_values "$event_key" >"$work/registry"
for line in "EventMessageFile REG_EXPAND_SZ $(win "$exe")" "TypesSupported REG_DWORD 0x1"; do
    grep -qxF -- "$line" "$work/registry" || fail "event source lacks '$line'"
done

# A second install is refused with the service's name and the system's reason.
run "$exe" -install
expect_rc 1
grep -qa "^Error in Java launcher. Cannot register the service $name: ..*" "$err" || fail "no refusal: $(cat "$err")"
[ ! -s "$out" ] || fail "the refused install printed '$(cat "$out")'"

# Start: running once main has been entered, with the registered arguments.
run net start "$name"
expect_rc 0
wait_for "$record" "CallStaticVoidMethod com/acme/Main main length=2"
grep -qxF "arg[0]=one" "$record" && grep -qxF "arg[1]=two words" "$record" || fail "main got other arguments"
wait_for_state 4

# Stop: initiateExit once, main returns, the VM is destroyed, the service stopped with exit code 0.
run net stop "$name"
expect_rc 0
wait_for_state 1
wait_for "$record" "DestroyJavaVM"
wait_for "$record" "DetachCurrentThread"
[ "$(count "$record" "CallStaticVoidMethod com/acme/Main initiateExit 0")" -eq 1 ] || fail "initiateExit not called once"
line_of() { grep -nxF -- "$1" "$record" | cut -d: -f1; }
[ "$(line_of DetachCurrentThread)" -lt "$(line_of DestroyJavaVM)" ] || fail "the VM was destroyed under the request"
[ "$(tail -n 1 "$record")" = DestroyJavaVM ] || fail "the VM was not destroyed last"
[ "$(status_field WIN32_EXIT_CODE)" = 0 ] || fail "exit code $(status_field WIN32_EXIT_CODE) after the stop"

# Uninstall of a stopped service, then of a running one, which is stopped first.
run "$exe" -uninstall
expect_rc 0
expect_out "Removed the service $name."
! registered "$key" || fail "the service is still registered"
! registered "$event_key" || fail "the event source is still registered"
run "$exe" -install
expect_rc 0
rm -f "$record"
run net start "$name"
wait_for "$record" "CallStaticVoidMethod com/acme/Main main length=0"
run "$exe" -uninstall
expect_rc 0
expect_out "Stopped and removed the service $name."
[ "$(count "$record" "CallStaticVoidMethod com/acme/Main initiateExit 0")" -eq 1 ] || fail "initiateExit not called once"
! registered "$key" || fail "the service is still registered"
run "$exe" -uninstall
expect_rc 1
grep -qa "^Error in Java launcher. Cannot remove the service $name: ..*" "$err" || fail "no refusal: $(cat "$err")"

# System.exit in main: the service is reported stopped with the program's code, 0 as a clean stop and any
# other as the service's own error code.
for code in 3 0; do
    write_lap "-Dtestvm.mode=main-exits" "-Dtestvm.exit.code=$code"
    start_service
    wait_for "$record" "System.exit $code"
    wait_for_state 1
    expected_win32=$([ "$code" = 0 ] && echo 0 || echo 1066)
    [ "$(status_field WIN32_EXIT_CODE)" = "$expected_win32" ] ||
        fail "System.exit($code): Win32 exit code $(status_field WIN32_EXIT_CODE), expected $expected_win32"
    [ "$(status_field SERVICE_EXIT_CODE)" = "$code" ] ||
        fail "System.exit($code): service exit code $(status_field SERVICE_EXIT_CODE), expected $code"
    grep -qxF "option exit extraInfo=set" "$record" || fail "the VM was not given its exit hook"
    uninstall
    expect_out "Removed the service $name."
done

# A main without initiateExit that never ends: once the stop timeout has passed, the VM is ended as
# System.exit(0) ends it and the service is stopped cleanly.
write_lap "-Dtestvm.mode=main-waits-for-exit" "-Dtestvm.mode=no-initiate-exit" "movra.service.stop.timeout=2"
start_service
wait_for_state 4
stop_started=$(date +%s)
run net stop "$name"
wait_for_state 1
echo "a stop with a timeout of 2 s took $(($(date +%s) - stop_started)) s"
grep -qxF "System.exit 0" "$record" || fail "the VM was not ended by System.exit(0)"
! grep -qxF "main returns" "$record" || fail "main ended by itself before the timeout"
[ "$(status_field WIN32_EXIT_CODE)" = 0 ] || fail "exit code $(status_field WIN32_EXIT_CODE) after the forced stop"
uninstall
# A bad timeout is refused naming the key.
write_lap "movra.service.stop.timeout=soon"
run "$exe" -install
expect_rc 1
expect_err "Error in Java launcher. The value of movra.service.stop.timeout is not a whole number of seconds from 0 to 86400: soon"
! registered "$key" || fail "registered despite a bad key"

# Install and uninstall need the service keys alone: with the Java home gone, both work.
write_lap
mv "$work/home" "$work/home.gone"
run "$exe" -install
expect_rc 0
registered "$key" || fail "not registered without a Java home"
run "$exe" -uninstall
expect_rc 0
expect_out "Removed the service $name."
! registered "$key" || fail "still registered after an uninstall without a Java home"
mv "$work/home.gone" "$work/home"

# An environment reference in an argument reaches main as it was registered, though the manager expands the
# command line; the arguments kept beside the service go with it.
write_lap
start_service "--label=%WINDIR%" "100% sure"
[ "$(tr -d '\r' <"$work/install.out")" = "Registered the service $name (Movra Test Service), started on demand as: \"$(win "$exe")\" --label=%WINDIR% \"100% sure\"" ] ||
    fail "install printed '$(cat "$work/install.out")'"
grep -qxF "arg[0]=--label=%WINDIR%" "$record" || fail "main got $(grep -a '^arg\[0\]' "$record")"
grep -qxF "arg[1]=100% sure" "$record" || fail "main got $(grep -a '^arg\[1\]' "$record")"
uninstall
! registered "$key" || fail "the service with kept arguments is still registered"

# The service keys, read back from the registry: start type and its delayed flag, account, dependencies,
# failure actions (a restart after 7 s for each failure, the count reset after an hour, a stop with an error
# code counted as a failure).
write_lap "movra.service.start=delayed-auto" "movra.service.account=LocalService" \
    "movra.service.dependencies=Tcpip, Dnscache" "movra.service.restart.delay=7" \
    "movra.service.restart.reset=3600" "movra.service.restart.on.error.exit=yes"
run "$exe" -install
expect_rc 0
expect_out "Registered the service $name (Movra Test Service), started with Windows (delayed) as: \"$(win "$exe")\""
registry_values "$key" >"$work/registry"
# FailureActions: reset period 3600, no reboot message or command, 3 actions, each a restart (1) after 7000 ms.
restart=01000000581B0000
for line in "Start REG_DWORD 0x2" "DelayedAutostart REG_DWORD 0x1" "ObjectName REG_SZ NT AUTHORITY\\LocalService" \
    "DependOnService REG_MULTI_SZ Tcpip\\0Dnscache" "FailureActionsOnNonCrashFailures REG_DWORD 0x1" \
    "FailureActions REG_BINARY 100E000000000000000000000300000014000000$restart$restart$restart"; do
    grep -qxF -- "$line" "$work/registry" || fail "registry lacks '$line'"
done
uninstall

# The log file, for the GUI program and for the service: the program's standard output and error and the VM's
# own messages are appended to it; the GUI program's own output leads nowhere else.
log=$work/app/tool.log
gui=$work/app/Gui.exe
cp "$gui_program" "$gui"
write_gui_lap() {
    printf '%s\r\n' "movra.java.home.path=$(win "$work/home")" "movra.main.class=com.acme.Main" \
        "movra.log.file=tool.log" "$@" >"$work/app/Gui.lap"
}
write_gui_lap "-Dtestvm.mode=main-prints" "-Dtestvm.mode=main-prints-error"
run "$gui"
expect_rc 0
grep -qxF $'main writes to standard output\r' "$log" || fail "GUI: no standard output in the log: $(cat "$log")"
grep -qxF $'main writes to standard error\r' "$log" || fail "GUI: no standard error in the log"
[ ! -s "$out" ] && [ ! -s "$err" ] || fail "GUI: output went elsewhere"
write_gui_lap "-Dtestvm.mode=create-says"
run "$gui"
expect_rc 1
grep -qxF "Unrecognized option: -Xbad" "$log" || fail "GUI: the VM's message is not in the log: $(cat "$log")"
grep -qxF "Error: Could not create the Java Virtual Machine." "$log" || fail "GUI: the VM's second line is missing"
# The VM's messages come through its vfprintf hook, whatever streams its own C runtime set up.
grep -qxF "option vfprintf extraInfo=set" "$record" || fail "GUI: the VM was not given the vfprintf hook"
# Rotation at 1 KiB keeping 2 old files: each run appends two lines of 32 bytes.
rm -f "$log"*
write_gui_lap "-Dtestvm.mode=main-prints" "-Dtestvm.mode=main-prints-error" "movra.log.file.size=1k" \
    "movra.log.file.count=2"
for _ in $(seq 1 40); do run "$gui"; done
[ -f "$log" ] && [ -f "$log.1" ] && [ -f "$log.2" ] && [ ! -e "$log.3" ] || fail "rotation kept $(ls "$work/app")"
for f in "$log" "$log.1" "$log.2"; do
    [ "$(stat -c %s "$f")" -le 1024 ] || fail "$f holds $(stat -c %s "$f") bytes"
done
echo "rotation under Wine: $(stat -c %s "$log" "$log.1" "$log.2" | tr '\n' ' ')"
# A log that others may write is refused: nothing is written to it, and the program runs without it.
rm -f "$log"*
: >"$log"
chmod 666 "$log"
run "$gui"
expect_rc 0
[ ! -s "$log" ] || fail "GUI: a log that others may write was written: $(cat "$log")"
rm -f "$log"
# The service ends by System.exit(0): what it wrote is in the log before the process ends.
rm -f "$log"*
write_lap "-Dtestvm.mode=main-prints" "-Dtestvm.mode=main-prints-error" "-Dtestvm.mode=main-exits" \
    "-Dtestvm.exit.code=0" "movra.log.file=tool.log"
start_service
wait_for_state 1
grep -qxF $'main writes to standard output\r' "$log" || fail "service: no standard output in the log"
grep -qxF $'main writes to standard error\r' "$log" || fail "service: no standard error in the log"
uninstall

# A service that cannot start: the event log and the debug trace get the report, the service stops with its own
# code 1.
write_lap "-Dtestvm.mode=create-negative" "movra.debug.file=$(win "$trace")"
run "$exe" -install
expect_rc 0
# (Wine's net reports the start as soon as the service has begun, so only the status tells.)
run net start "$name"
wait_for_state 1
[ "$(status_field WIN32_EXIT_CODE)" = 1066 ] || fail "Win32 exit code $(status_field WIN32_EXIT_CODE), expected 1066"
[ "$(status_field SERVICE_EXIT_CODE)" = 1 ] || fail "service exit code $(status_field SERVICE_EXIT_CODE), expected 1"
wait_for "$services_err" 'RegisterEventSourceW ((null),L"'"$name"'")'
wait_for "$services_err" 'L"Error in Java launcher. Cannot create Java VM."'
grep -qa 'ReportEventW ([0-9A-Fa-f]*,0x0001,0x0000,0xc0000001,' "$services_err" || fail "not the event of the message file"
grep -qxF $'The service failed: Error in Java launcher. Cannot create Java VM.\r' "$trace" || fail "no failure in the trace"
run "$exe" -uninstall
expect_rc 0
echo ok
