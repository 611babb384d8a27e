#!/bin/bash
# One end-to-end case of the JVM start on Linux: the real launcher, copied beside a .lap written here, starts a
# Java test program on the real VM. Usage: e2e_linux.sh CASE LAUNCHER CLASSES HELPER_CLASSES JAR_DIR JDK_HOME
set -u
case_name=$1 launcher=$2 classes=$3 helper_classes=$4 jar_dir=$5 jdk=$6

work_prefix=start-e2e
source "$(dirname "$0")/../support/e2e_linux.sh"

# The .lap: the given lines after the Java home of the build.
write_lap() {
    printf '%s\n' "movra.java.home.path=$jdk" "$@" >"$lap"
}
start_in_background() {
    "$exe" "$@" >"$out" 2>"$err" &
    pid=$!
}
expect_rc() { [ "$rc" -eq "$1" ] || fail "exit code $rc, expected $1"; }
expect_out() { grep -qxF -- "$1" "$out" || fail "no line '$1' on standard output"; }
expect_no_out() { ! grep -qF -- "$1" "$out" || fail "unexpected '$1' on standard output"; }
expect_err() { grep -qF -- "$1" "$err" || fail "no '$1' on standard error"; }
# The failure report of the Linux build: one line on standard error, the executable's path, ": ", the text.
expect_report() { grep -qxF -- "$exe: Error in Java launcher. $1" "$err" || fail "no report '$1'"; }
# Waits (bounded, so a broken launcher cannot hang the suite) until a file holds a text.
wait_for() {
    for _ in $(seq 1 600); do
        grep -qF -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    fail "'$2' never appeared in $1"
}

case $case_name in
NoArguments)
    write_lap "movra.main.class=movra.test.PrintArgs" "-Djava.class.path=$classes"
    run
    expect_rc 0
    expect_out "args=0"
    ;;
Arguments)
    write_lap "movra.main.class=movra.test.PrintArgs" "-Djava.class.path=$classes" "movra.main.argument=configured"
    run a "" b "Жx€😀"
    expect_rc 0
    expect_out "args=4"
    expect_out "arg[0]=a"
    expect_out "arg[1]=b"
    expect_out "arg[2]=Жx€😀"
    expect_out "arg[3]=configured"
    ;;
DottedClassInJar)
    mkdir -p "$work/app/lib"
    cp "$jar_dir/movratest.jar" "$work/app/lib/"
    write_lap "movra.main.class=movra.test.PrintArgs" "movra.classpath.jars.dir=lib" \
        "-Djava.class.path=$helper_classes" "-Dtest.load=movra.test.Helper"
    run
    expect_rc 0
    expect_out "prop:java.class.path=$helper_classes:lib/movratest.jar"
    expect_out "loaded=movra.test.Helper"
    ;;
WorkingDirNotOnClassPath)
    # A class planted in the working directory must not be found through the collected jar list.
    mkdir -p "$work/app/lib"
    cp "$jar_dir/movratest.jar" "$work/app/lib/"
    cp -r "$helper_classes/." "$work/app/"
    write_lap "movra.main.class=movra.test.PrintArgs" "movra.classpath.jars.dir=lib" "-Dtest.load=movra.test.Helper"
    run
    expect_out "prop:java.class.path=lib/movratest.jar"
    expect_no_out "loaded=movra.test.Helper"
    expect_err "ClassNotFoundException: movra.test.Helper"
    ;;
MisspeltKey)
    # The report stays as it is; the trace names the line after its own two lines, with a hint.
    write_lap "-Djava.class.path=$classes" "movra.main.clas=movra.test.PrintArgs" "movra.debug.file=$work/trace.txt"
    run
    expect_rc 1
    expect_report "Error occurred while attempting to find Java class "
    [ "$(wc -l <"$work/trace.txt")" -eq 3 ] || fail "the trace does not hold three lines"
    sed -n 3p "$work/trace.txt" |
        grep -qxF "Unknown key on line 3, ignored: movra.main.clas (did you mean movra.main.class?)" ||
        fail "line 3 of the trace does not name the misspelt key"
    ;;
MissingClass)
    write_lap "movra.main.class=movra.test.Missing" "-Djava.class.path=$classes"
    run
    expect_rc 1
    expect_err "java.lang.NoClassDefFoundError: movra/test/Missing"
    expect_report "Error occurred while attempting to find Java class movra/test/Missing"
    ;;
NoMainMethod)
    write_lap "movra.main.class=movra.test.NoMain" "-Djava.class.path=$classes"
    run
    expect_rc 1
    expect_err "java.lang.NoSuchMethodError"
    expect_report "Error occurred while getting main method in Java class movra/test/NoMain"
    ;;
MainThrows)
    write_lap "movra.main.class=movra.test.Throws" "-Djava.class.path=$classes"
    run
    expect_rc 1
    expect_err "java.lang.IllegalStateException: thrown by movra.test.Throws"
    expect_report "Error occured while calling main method in Java class movra/test/Throws"
    ;;
ProcessId)
    write_lap "movra.main.class=movra.test.PrintArgs" "-Djava.class.path=$classes" "movra.sysprop.process.id=yes"
    start_in_background
    wait "$pid"
    rc=$?
    expect_rc 0
    expect_out "prop:process.id=$pid"
    expect_out "pid=$pid"
    ;;
HeapFromPercent)
    total_kb=$(awk '/^MemTotal:/ { print $2 }' /proc/meminfo)
    max_kb=$(awk -v kb="$total_kb" 'BEGIN { printf "%d", kb * 10 / 100 }')
    init_kb=$(awk -v kb="$total_kb" 'BEGIN { printf "%d", kb * 5 / 100 }')
    write_lap "movra.main.class=movra.test.PrintArgs" "-Djava.class.path=$classes" \
        "movra.memory.max.total.percent=10" "movra.memory.init.total.percent=5"
    run
    expect_rc 0
    expect_out "vmarg=-Xmx${max_kb}k"
    expect_out "vmarg=-Xms${init_kb}k"
    max_memory=$(sed -n 's/^maxMemory=//p' "$out")
    # The VM reports the heap it may use: the -Xmx size, less what its collector keeps aside, never more
    # than one heap region (at most 32 MiB) above it.
    [ "$max_memory" -le $(((max_kb + 32768) * 1024)) ] && [ "$max_memory" -ge $((max_kb * 1024 / 2)) ] ||
        fail "Runtime.maxMemory $max_memory does not match -Xmx${max_kb}k"
    ;;
WorkingDir)
    mkdir -p "$work/wd"
    write_lap "movra.main.class=movra.test.PrintArgs" "-Djava.class.path=$classes" \
        "movra.working.dir=$work/wd" "movra.debug.file=trace.txt"
    run
    expect_rc 0
    expect_out "prop:user.dir=$work/wd"
    [ "$(wc -l <"$work/wd/trace.txt")" -eq 2 ] || fail "the relative trace file is not in the working directory"
    ;;
RelativePathsWithWorkingDir)
    # Started from another folder that becomes the working directory: the jar folder, the library folder and the
    # Java home, written relative to the home folder, reach the VM as absolute paths below it.
    mkdir -p "$work/app/lib" "$work/app/native" "$work/caller"
    cp "$jar_dir/movratest.jar" "$work/app/lib/"
    ln -s "$jdk" "$work/app/jdk"
    printf '%s\n' "movra.java.home.path=jdk" "movra.main.class=movra.test.PrintArgs" "movra.classpath.jars.dir=lib" \
        "movra.library.path.dir=native" 'movra.working.dir=${CALLER_DIR}' "movra.debug.file=trace.txt" >"$lap"
    cd "$work/caller" && run
    expect_rc 0
    expect_out "prop:user.dir=$work/caller"
    expect_out "prop:java.class.path=$work/app/lib/movratest.jar"
    expect_out "prop:java.library.path=$work/app/native"
    grep -qF "The chosen JVM: m_jvmPath=$work/app/jdk/lib/server/libjvm.so," "$work/caller/trace.txt" ||
        fail "the traced VM library is not absolute"
    ;;
WorkingDirIsHome)
    # The home folder as the working directory, however written: the paths stay as written.
    mkdir -p "$work/app/lib"
    cp "$jar_dir/movratest.jar" "$work/app/lib/"
    write_lap "movra.main.class=movra.test.PrintArgs" "movra.classpath.jars.dir=lib" "movra.library.path.dir=native" \
        "movra.working.dir=$work/app/lib/.."
    run
    expect_rc 0
    expect_out "prop:java.class.path=lib/movratest.jar"
    expect_out "prop:java.library.path=native"
    ;;
DebugTrace)
    write_lap "-Xss1m" "movra.main.class=movra.test.PrintArgs" "-Djava.class.path=$classes" \
        "movra.debug.file=$work/trace.txt" "movra.memory.max.total.percent=10"
    run first
    expect_rc 0
    run second
    expect_rc 0
    [ "$(wc -l <"$work/trace.txt")" -eq 4 ] || fail "two launches did not leave four lines"
    jvm_line="The chosen JVM: m_jvmPath=$jdk/lib/server/libjvm.so,"
    settings_line="The properties chosen: m_fullPathAndNameOfExe=$exe,m_selfHomePath=$work/app,"
    [ "$(sed -n 1p "$work/trace.txt" | cut -c1-${#jvm_line})" = "$jvm_line" ] || fail "line 1 is not the JVM"
    [ "$(sed -n 3p "$work/trace.txt" | cut -c1-${#jvm_line})" = "$jvm_line" ] || fail "line 3 is not the JVM"
    sed -n 2p "$work/trace.txt" | grep -qF -- "$settings_line" || fail "line 2 is not the settings"
    sed -n 2p "$work/trace.txt" | grep -qF ",m_mainClass=movra.test.PrintArgs," || fail "class not dotted"
    sed -n 2p "$work/trace.txt" | grep -qF ",m_javaSystemProperties[0]=-Xss1m," || fail "option not first"
    sed -n 2p "$work/trace.txt" | grep -qF ",m_commandLineArguments[0]=first" || fail "argument missing"
    sed -n 4p "$work/trace.txt" | grep -qF ",m_commandLineArguments[0]=second" || fail "second launch missing"
    ! grep -qF -- "-Xmx" "$work/trace.txt" || fail "the heap option is in the trace"
    ! grep -qF -- "-Djava.class.path=$classes:" "$work/trace.txt" || fail "a generated option is in the trace"
    ;;
DebugTraceUnwritable)
    write_lap "movra.main.class=movra.test.PrintArgs" "-Djava.class.path=$classes" \
        "movra.debug.file=$work/missing/trace.txt"
    run
    expect_rc 0
    expect_out "args=0"
    [ ! -e "$work/missing" ] || fail "the trace made a folder"
    [ ! -s "$err" ] || fail "the trace reported something"
    ;;
InterruptCallsInitiateExit)
    write_lap "movra.main.class=movra.test.WithExit" "-Djava.class.path=$classes" "movra.trap.console.ctrl=yes"
    start_in_background
    wait_for "$out" "ready"
    kill -INT "$pid"
    wait "$pid"
    rc=$?
    expect_rc 0
    expect_out "initiateExit(0)"
    expect_out "main returns"
    ;;
InterruptWithoutInitiateExit)
    write_lap "movra.main.class=movra.test.NoExit" "-Djava.class.path=$classes" "movra.trap.console.ctrl=yes"
    start_in_background "$work/release"
    wait_for "$out" "ready"
    kill -INT "$pid"
    # The handler found no initiateExit: the VM describes the lookup's exception and the program runs on.
    wait_for "$err" "java.lang.NoSuchMethodError"
    touch "$work/release"
    wait "$pid"
    rc=$?
    expect_rc 0
    expect_out "still running"
    ;;
CheckedJni)
    # The VM's own JNI checks watch every call of the launch and of the exit request.
    write_lap "movra.main.class=movra.test.WithExit" "-Djava.class.path=$classes" "-Xcheck:jni" \
        "movra.trap.console.ctrl=yes"
    start_in_background one two
    wait_for "$out" "ready"
    kill -INT "$pid"
    wait "$pid"
    rc=$?
    expect_rc 0
    expect_out "initiateExit(0)"
    ! grep -q "WARNING" "$err" || fail "the JNI checks warned"
    ;;
MissingWorkingDir)
    write_lap "movra.main.class=movra.test.PrintArgs" "-Djava.class.path=$classes" "movra.working.dir=$work/nowhere"
    run
    expect_rc 1
    expect_report "Could not change directory to $work/nowhere"
    expect_no_out "args="
    ;;
UnknownOption)
    write_lap "movra.main.class=movra.test.PrintArgs" "-Djava.class.path=$classes" "-XX:+NoSuchMovraOption"
    run
    expect_rc 1
    expect_report "Cannot create Java VM."
    ;;
*)
    fail "unknown case"
    ;;
esac
exit 0
