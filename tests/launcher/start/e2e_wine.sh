#!/bin/bash
# One end-to-end case of the JVM start under Wine: the real MovraLauncher.exe, copied beside a .lap written here,
# starts the test VM library laid out as a Java home (home\bin\server\jvm.dll), which records what it was asked
# into jvm.dll.record. The Console cases run MovraConsole64.exe in its place.
# Usage: e2e_wine.sh CASE WINE_RUN LAUNCHER_EXE TESTVM_DIR
set -u
case_name=$1 wine_run=$2 launcher=$3 testvm=$4

work=$(mktemp -d /tmp/movra-start-wine-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/home/bin/server"
exe=$work/app/Tool.exe
cp "$launcher" "$exe"
lap=$work/app/Tool.lap
home=$work/home
vm=$home/bin/server/jvm.dll
cp "$testvm/jvm.dll" "$vm"
record=$vm.record
out=$work/out
err=$work/err
rc=0

# The Windows form of a path of this machine (Wine's drive Z: is the root).
win() { printf 'Z:%s' "$1" | tr / '\\'; }
fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- .lap" >&2; cat "$lap" >&2
    echo "--- record" >&2; cat "$record" >&2 2>/dev/null
    echo "--- stdout" >&2; cat "$out" >&2 2>/dev/null
    echo "--- stderr" >&2; grep -v -e '^[0-9a-f]*:Ret ' "$err" >&2 2>/dev/null
    exit 1
}
# The .lap: the fake Java home, then the given lines.
write_lap() {
    printf '%s\r\n' "movra.java.home.path=$(win "$home")" "movra.main.class=com.acme.Main" "$@" >"$lap"
}
# Runs the launcher with the message box and window calls traced (their arguments are in the trace lines).
run() {
    "$wine_run" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
        /d 'user32.MessageBoxW;user32.CreateWindowExW;user32.DestroyWindow' /f >/dev/null 2>&1
    WINEDEBUG=+relay "$wine_run" "$exe" "$@" >"$out" 2>"$err"
    rc=$?
}
expect_rc() { [ "$rc" -eq "$1" ] || fail "exit code $rc, expected $1"; }
expect_record() { grep -qxF -- "$1" "$record" || fail "no line '$1' in the record"; }
expect_no_record() { ! grep -qF -- "$1" "$record" 2>/dev/null || fail "unexpected '$1' in the record"; }
# The record's option lines, in order.
options() { sed -n 's/^option //p' "$record"; }
# The text of the message box, as Wine's relay trace writes the wide string (backslashes doubled, characters
# beyond ASCII as \ and four hex digits).
box_text() { sed -n 's/.*Call user32\.MessageBoxW([0-9a-f]*,[0-9a-f]* L"\(.*\)",[0-9a-f]* L".*/\1/p' "$err"; }
# Expects the box for a failure with the given message; a second argument "traced" gives it in the trace's form.
expect_box() {
    local expected=$1
    [ "${2:-}" = traced ] || expected=${expected//\\/\\\\}
    [ "$(box_text)" = "Error in Java launcher. $expected" ] || fail "box text '$(box_text)', expected '$expected'"
    grep -q 'Call user32\.MessageBoxW(.*,00000030)' "$err" || fail "box not a warning"
    expect_rc 1
}
expect_no_box() { [ -z "$(box_text)" ] || fail "unexpected box '$(box_text)'"; }
# Standard error without Wine's trace lines.
own_err() { grep -av -E '^[0-9a-f]{4}:' "$err"; }
# The console program's report: the box's text as one line on standard error, no box.
expect_failure_line() {
    expect_rc 1
    ! grep -aq 'Call user32\.MessageBoxW' "$err" || fail "a message box was shown"
    [ "$(own_err)" = "$1"$'\r' ] || fail "standard error '$(own_err)', expected '$1'"
    [ ! -s "$out" ] || fail "unexpected standard output"
}
subsystem() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^Subsystem[[:space:]]*\([0-9]*\).*/\1/p'; }
# A case that ends in a failure after the VM was created: the exception described first, no VM destroyed.
expect_failure_after_vm() {
    expect_box "$1"
    expect_no_record "called with an exception pending"
    [ -z "${2:-}" ] || expect_record "ExceptionDescribe $2"
    expect_no_record "DestroyJavaVM"
}

case $case_name in
OptionOrder)
    mkdir -p "$work/app/lib"
    touch "$work/app/lib/B.JAR" "$work/app/lib/a.jar" "$work/app/lib/c.jar.bak"
    write_lap "-Xss1m" "movra.sysprop.process.id=yes" "movra.classpath.jars.dir=lib" \
        "movra.library.path.dir=native" "movra.memory.max.lower.limit=65536" "movra.memory.init.lower.limit=1024" \
        "-Dlast=option"
    run
    expect_rc 0
    expect_no_box
    grep -qxF "JNI_CreateJavaVM version=0x00010002 ignoreUnrecognized=0 options=7" "$record" || fail "header"
    options >"$work/options"
    printf '%s\n' "-Dprocess.id=PID" "-Xss1m" "-Dlast=option" "-Xmx65536k" "-Xms1024k" \
        "-Djava.class.path=lib\\x5Ca.jar;lib\\x5CB.JAR" "-Djava.library.path=native" >"$work/expected"
    sed -i 's/^-Dprocess\.id=[0-9][0-9]*$/-Dprocess.id=PID/' "$work/options"
    diff "$work/expected" "$work/options" >&2 || fail "options differ"
    ;;
ClassSlashForm)
    write_lap
    run
    expect_rc 0
    expect_record "FindClass com/acme/Main"
    expect_record "GetStaticMethodID com/acme/Main main ([Ljava/lang/String;)V"
    expect_record "FindClass java/lang/String"
    expect_record "CallStaticVoidMethod com/acme/Main main length=0"
    tail -n 1 "$record" | grep -qxF "DestroyJavaVM" || fail "the VM was not destroyed last"
    ;;
Arguments)
    write_lap "movra.main.argument=configured"
    run a "" b "Ж€😀"
    expect_rc 0
    expect_record 'NewStringUTF ""'
    expect_record 'NewObjectArray 4 java/lang/String initial=""'
    expect_record "arg[0]=a"
    expect_record "arg[1]=b"
    expect_record "arg[2]=Ж€😀"
    expect_record "arg[3]=configured"
    ;;
CRuntimePreferred)
    cp "$testvm/fakecrt.dll" "$home/bin/msvcr71.dll"
    cp "$testvm/fakecrt.dll" "$home/bin/msvcr100.dll"
    write_lap
    run
    expect_rc 0
    expect_record "msvcr71 loaded: yes"
    expect_record "msvcr100 loaded: no"
    ;;
CRuntimeFallback)
    cp "$testvm/fakecrt.dll" "$home/bin/msvcr100.dll"
    write_lap
    run
    expect_rc 0
    expect_record "msvcr71 loaded: no"
    expect_record "msvcr100 loaded: yes"
    ;;
Splash)
    cp "$testvm/splashscreen.dll" "$home/bin/splashscreen.dll"
    write_lap "movra.splash=images\\splash.png"
    run
    expect_rc 0
    printf '%s\n' "SplashInit" "SplashLoadFile images\\splash.png" "SplashSetFileJarName images\\splash.png jar=null" \
        >"$work/expected"
    diff "$work/expected" "$home/bin/splashscreen.dll.record" >&2 || fail "splash calls differ"
    ;;
SplashMissing)
    write_lap "movra.splash=images\\splash.png"
    run
    expect_rc 0
    expect_no_box
    expect_record "DestroyJavaVM"
    ;;
SplashWithoutEntryPoints)
    cp "$testvm/fakecrt.dll" "$home/bin/splashscreen.dll"
    write_lap "movra.splash=splash.png"
    run
    expect_rc 0
    expect_no_box
    expect_record "DestroyJavaVM"
    ;;
SplashNameBeyondCodePage)
    cp "$testvm/splashscreen.dll" "$home/bin/splashscreen.dll"
    write_lap 'movra.splash=${env.MOVRA_TEST_TEXT}.png'
    MOVRA_TEST_TEXT="Ж" run
    expect_box "The splash file name holds characters that the Java runtime cannot read in this system's code page: \\0416.png" \
        traced
    [ ! -e "$home/bin/splashscreen.dll.record" ] || fail "the splash library was called"
    ;;
PlaceholderWindow)
    # Without a display Wine cannot make the window, so the trace of the call shows it: its arguments, and that
    # it comes before the VM library is loaded. Where it can be made, the VM sees it and main does not.
    write_lap "movra.memory.check.limits=yes"
    run
    expect_rc 0
    # Position and size are 32-bit: the trace shows the whole register, whose upper half holds anything.
    int0='[0-9a-f]*00000000'
    create_call='Call user32.CreateWindowExW(00000080,[0-9a-f]* L"EDIT",[0-9a-f]* L"MovraDummy",98000000,'
    create_call+="$int0,$int0,$int0,$int0,00000000,00000000,[0-9a-f]*,00000000)"
    window_line=$(grep -n -m1 "$create_call" "$err" | cut -d: -f1)
    vm_line=$(grep -n -m1 'Call PE DLL .*L"jvm.dll",reason=PROCESS_ATTACH' "$err" | cut -d: -f1)
    [ -n "$window_line" ] || fail "no placeholder window was made"
    [ -n "$vm_line" ] && [ "$window_line" -lt "$vm_line" ] || fail "the window was made after the VM loaded"
    expect_record "window at main: no"
    ;;
NoPlaceholderWindow)
    write_lap
    run
    expect_rc 0
    ! grep -q 'Call user32.CreateWindowExW' "$err" || fail "a window was made"
    expect_record "window at create: no"
    ;;
DependencyInJavaBin)
    cp "$testvm/jvmdependent.dll" "$vm"
    cp "$testvm/dependency/movravmdep.dll" "$home/bin/"
    write_lap
    run
    expect_rc 0
    expect_record "dependency value 42"
    ;;
CreateNegative)
    write_lap "-Dtestvm.mode=create-negative"
    run
    expect_box "Cannot create Java VM."
    ;;
CreateException)
    write_lap "-Dtestvm.mode=create-exception"
    run
    expect_failure_after_vm "Error occurred while creating Java VM." "java/lang/ExceptionInInitializerError"
    ;;
ClassMissing)
    write_lap "-Dtestvm.mode=class-missing"
    run
    expect_failure_after_vm "Error occurred while attempting to find Java class com/acme/Main" \
        "java/lang/NoClassDefFoundError"
    ;;
ClassNull)
    write_lap "-Dtestvm.mode=class-null"
    run
    expect_failure_after_vm "Cannot find main Java class com/acme/Main"
    ;;
MethodMissing)
    write_lap "-Dtestvm.mode=method-missing"
    run
    expect_failure_after_vm "Error occurred while getting main method in Java class com/acme/Main" \
        "java/lang/NoSuchMethodError"
    ;;
MethodNull)
    write_lap "-Dtestvm.mode=method-null"
    run
    expect_failure_after_vm "Cannot find main method in Java class."
    ;;
ArrayNull)
    write_lap "-Dtestvm.mode=array-null"
    run
    expect_failure_after_vm "Error creating new object array to hold command line arguments."
    ;;
ElementException)
    write_lap "-Dtestvm.mode=element-exception"
    run one two three
    expect_failure_after_vm "Error occurred while setting command line arguments for the Java class com/acme/Main" \
        "java/lang/ArrayStoreException"
    ;;
MainThrows)
    write_lap "-Dtestvm.mode=main-throws"
    run
    expect_failure_after_vm "Error occured while calling main method in Java class com/acme/Main" \
        "java/lang/IllegalStateException"
    expect_record "CallStaticVoidMethod com/acme/Main main length=0"
    ;;
VmLibraryMissing)
    echo "not a library" >"$work/notavm.dll"
    printf '%s\r\n' "movra.jvm.path=$(win "$work/notavm.dll")" "movra.main.class=com.acme.Main" >"$lap"
    run
    expect_box "Cannot load the Java VM library $(win "$work/notavm.dll" | tr '[:upper:]' '[:lower:]')"
    ;;
VmLibraryWithoutCreate)
    cp "$testvm/fakecrt.dll" "$vm"
    write_lap
    run
    expect_box "The Java VM library has no JNI_CreateJavaVM: $(win "$vm")"
    ;;
OptionBeyondCodePage)
    write_lap '-Dname=${env.MOVRA_TEST_TEXT}'
    MOVRA_TEST_TEXT="Жx" run
    expect_box "This JVM option holds characters that the Java VM cannot read in this system's code page: -Dname=\\0416x" \
        traced
    [ ! -e "$record" ] || fail "the VM was created"
    ;;
OptionInCodePage)
    write_lap '-Dname=${env.MOVRA_TEST_TEXT}'
    MOVRA_TEST_TEXT="€é" run
    expect_rc 0
    expect_record 'option -Dname=\x80\xE9'
    ;;
LapText)
    # Each row: whether a UTF-8 byte-order mark stands before the file, the locale Wine runs in (C.UTF-8 has
    # the ANSI code page 1252, ru_RU.UTF-8 has 1251), the option line as saved (bytes as \xNN), and what the VM
    # gets (the record's bytes) or the refusal names (as the relay trace writes it). Text saved in the code page
    # or in UTF-8, with the mark or without, reaches the VM in the code page; what the code page lacks is
    # refused. The mark stands before the first key, which still applies (the Java home).
    while IFS=$'\t' read -r mark locale saved outcome; do
        rm -f "$record"
        write_lap "$(printf '%b' "$saved")"
        if [ "$mark" = bom ]; then
            printf '\xEF\xBB\xBF' | cat - "$lap" >"$lap.marked" && mv "$lap.marked" "$lap"
        fi
        LOCPATH=$MOVRA_TEST_LOCALES MOVRA_WINE_LOCALE=$locale run
        case $outcome in
        option*)
            expect_rc 0
            expect_record "$outcome"
            ;;
        *)
            expect_box "This JVM option holds characters that the Java VM cannot read in this system's code page: ${outcome#refused }" \
                traced
            ;;
        esac
    done <<'ROWS'
-	C.UTF-8	-Da.euro=\x80uro	option -Da.euro=\x80uro
-	C.UTF-8	-Da.euro=\xE2\x82\xACuro	option -Da.euro=\x80uro
bom	C.UTF-8	-Da.euro=\xE2\x82\xACuro	option -Da.euro=\x80uro
-	C.UTF-8	-Dname=\xD0\x96uk	refused -Dname=\0416uk
-	ru_RU.UTF-8	-Dname=\xC6\xF3\xEA	option -Dname=\xC6\xF3\xEA
-	ru_RU.UTF-8	-Dname=\xD0\x96\xD1\x83\xD0\xBA	option -Dname=\xC6\xF3\xEA
bom	ru_RU.UTF-8	-Dname=\xD0\x96\xD1\x83\xD0\xBA	option -Dname=\xC6\xF3\xEA
-	ru_RU.UTF-8	-Dname=caf\xC3\xA9	refused -Dname=caf\00e9
ROWS
    ;;
LiteralCommandLine | ConsoleLiteralCommandLine)
    # A caller that passes the command line as written: every argument, the first as well, follows the
    # ordinary splitting rules. Each row: the argument as written, then as the program receives it.
    write_lap
    while IFS=$'\t' read -r written received; do
        rm -f "$record"
        MOVRA_COMMAND_LINE="Tool.exe $written $written" "$wine_run" "$testvm/StartWithCommandLine.exe" "$(win "$exe")" \
            >"$out" 2>"$err"
        rc=$?
        expect_rc 0
        expect_record "CallStaticVoidMethod com/acme/Main main length=2"
        expect_record "arg[0]=$received"
        expect_record "arg[1]=$received"
    done <<'ROWS'
plain	plain
"a b"	a b
--name="a b"	--name=a b
c\"d	c"d
a\b	a\b
a\\\"b	a\"b
a""b	ab
"a\"b c"	a"b c
"Ж€"	Ж€
ROWS
    ;;
WorkingDirMissing)
    cp "$testvm/splashscreen.dll" "$home/bin/splashscreen.dll"
    write_lap "movra.working.dir=$(win "$work/nowhere")" "movra.splash=s.png"
    run
    expect_box "Could not change directory to $(win "$work/nowhere")"
    [ ! -e "$record" ] && [ ! -e "$home/bin/splashscreen.dll.record" ] || fail "a runtime library was used"
    ;;
GuiSubsystem)
    [ "$(subsystem "$exe")" = 00000002 ] || fail "not a GUI program"
    ;;
ConsoleSubsystem)
    [ "$(subsystem "$exe")" = 00000003 ] || fail "not a console program"
    ;;
ConsoleMissingLap)
    run
    expect_failure_line "Error in Java launcher. Could not open file $(win "$lap")"
    ;;
ConsoleDetailOff)
    printf '%s\r\n' "movra.error.show.detail=no" "movra.error.default.text=Tool cannot start." \
        "movra.jvm.path=$(win "$work/nowhere/jvm.dll")" >"$lap"
    run
    expect_failure_line "Tool cannot start."
    ;;
ConsoleStandardOutput)
    write_lap "-Dtestvm.mode=main-prints"
    run
    expect_rc 0
    [ "$(cat "$out")" = $'main writes to standard output\r' ] || fail "standard output '$(cat "$out")'"
    [ -z "$(own_err)" ] || fail "unexpected standard error"
    ;;
ConsoleServiceInForeground)
    # A configured service with neither option first runs as an ordinary console program.
    write_lap "movra.service.name=MovraForeground" "movra.service.option.install=-install" \
        "movra.service.option.uninstall=-uninstall"
    run a -install
    expect_rc 0
    expect_record "CallStaticVoidMethod com/acme/Main main length=2"
    expect_record "arg[0]=a"
    expect_record "arg[1]=-install"
    ! "$wine_run" reg query 'HKLM\System\CurrentControlSet\Services\MovraForeground' >/dev/null 2>&1 ||
        fail "a service was registered"
    ;;
*)
    fail "unknown case"
    ;;
esac
exit 0
