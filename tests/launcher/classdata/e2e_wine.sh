#!/bin/bash
# One end-to-end case of the class-data options under Wine: the real MovraLauncher.exe starts the test VM
# library laid out as a Java home whose release file gives the version, and the test VM records the options it
# was given; the home's java is a stand-in that records its arguments and writes the archive it is asked for.
# Usage: e2e_wine.sh CASE WINE_RUN LAUNCHER_EXE TEST_VM_DLL TEST_JAVA_EXE
set -u
case_name=$1 wine_run=$2 launcher=$3 testvm=$4 testjava=$5

# A blank in every path: the archive step's command line quotes its argument file as CommandLineToArgvW reads.
work=$(mktemp -d "${TMPDIR:-/tmp}/movra-classdata-wine XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/home/bin/server"
exe=$work/app/Tool.exe
cp "$launcher" "$exe"
lap=$work/app/Tool.lap
home=$work/home
cp "$testvm" "$home/bin/server/jvm.dll"
cp "$testjava" "$home/bin/java.exe"
record=$home/bin/server/jvm.dll.record
java_record=$home/bin/java.exe.record
cds=$work/cds
rc=0

# The Windows form of a path of this machine (Wine's drive Z: is the root), and as the record writes it.
win() { printf 'Z:%s' "$1" | tr / '\\'; }
recorded() { win "$1" | sed 's/\\/\\x5C/g'; }
fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- .lap" >&2; cat "$lap" >&2
    echo "--- record" >&2; cat "$record" >&2 2>/dev/null
    echo "--- java's record" >&2; cat "$java_record" >&2 2>/dev/null
    echo "--- archive folder" >&2; ls -la "$cds" >&2 2>/dev/null
    exit 1
}
# The Java home's release file gives the VM's version; the .lap the given lines after the home and the class.
java_version() { printf 'IMPLEMENTOR="Test"\r\nJAVA_VERSION="%s"\r\n' "$1" >"$home/release"; }
write_lap() {
    printf '%s\r\n' "movra.java.home.path=$(win "$home")" "movra.main.class=com.acme.Main" "-Dfirst=option" "$@" >"$lap"
}
# Waits for the detached archive step's record (it appears whole); a bounded wait, never a measure.
java_ran() {
    local i
    for i in $(seq 600); do [ -e "$java_record" ] && return 0; sleep 0.1; done
    return 1
}
run() {
    rm -f "$record" "$java_record"
    "$wine_run" "$exe" >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" -eq "${1:-0}" ] || fail "exit code $rc, expected ${1:-0}"
    [ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "the launcher printed something"
}
# The record's options, the digest and the process id in the archive names written as HASH and PID.
options() {
    sed -n 's/^option //p' "$record" | sed -E 's/Tool-[0-9a-f]{8}-[0-9a-f]{16}\./Tool-HASH./; s/\.[0-9]+\.list$/.PID.list/'
}
expect_options() {
    printf '%s\n' "$@" >"$work/expected"
    options >"$work/options"
    diff "$work/expected" "$work/options" >&2 || fail "options differ"
}
folder_files() { ls -A "$cds" 2>/dev/null; }
# The arguments java was given, the process id in the temporary names written as PID, and how its streams
# were set up.
expect_java_record() {
    printf '%s\n' "$@" >"$work/expected"
    java_ran || fail "the archive step never ran"
    sed -E 's/Tool-[0-9a-f]{8}-[0-9a-f]{16}\./Tool-HASH./; s/\.[0-9]+\.(list|new)$/.PID.\1/' "$java_record" \
        >"$work/java" 2>/dev/null
    diff "$work/expected" "$work/java" >&2 || fail "java's arguments differ"
}
# The first run records a class list; once the program is done the launcher starts the home's java detached,
# which dumps the archive from the list under a temporary name; the next run gives it its name and uses it.
# The quiet options of the version come first, the dump options after the class path.
archive_case() {
    java_version "$1"
    local quiet=("${@:2}") dump=()
    [ "${1%%.*}" -ge 24 ] && dump=("argument -XX:+AOTClassLinking")
    local archive
    archive=$(win "$cds")\\Tool-HASH.jsa
    write_lap "movra.java.class.data=auto" "movra.java.class.data.dir=$(win "$cds")"
    # The step waits until the launcher is gone: the launcher does not wait for it.
    MOVRA_TESTJAVA_WAIT_FOR=$work/launcher-gone run
    expect_options "-Dfirst=option" "${quiet[@]}" \
        "-XX:DumpLoadedClassList=$(recorded "$cds")\\x5CTool-HASH.jsa.PID.list" "exit extraInfo=set"
    [ ! -e "$java_record" ] || fail "the step ran before the launcher was gone"
    : >"$work/launcher-gone"
    expect_java_record "argument -Djava.class.path=" "argument -Xshare:dump" "${dump[@]}" \
        "argument -XX:SharedClassListFile=$archive.PID.list" "argument -XX:SharedArchiveFile=$archive.PID.new" \
        "stdin null" "stdout null" "stderr null"
    run
    expect_options "-Dfirst=option" "${quiet[@]}" "-XX:SharedArchiveFile=$(recorded "$cds")\\x5CTool-HASH.jsa"
    [ "$(folder_files | sed -E 's/[0-9a-f]{8}-[0-9a-f]{16}/HASH/')" = "Tool-HASH.jsa" ] ||
        fail "the folder does not hold the archive alone"
    [ ! -e "$java_record" ] || fail "java ran with an archive in place"
}

case $case_name in
FolderEveryoneMayChange)
    # A folder on the way that Everyone may change (the Unix /tmp, which Wine shows as Z:\tmp with an access
    # entry for Everyone, as it cannot show the sticky bit): no class data, the options are those without the
    # key, and nothing is made there.
    java_version "17.0.9"
    shared=$(mktemp -d /tmp/movra-classdata-shared-XXXXXX)
    chmod 1777 "$shared"
    write_lap "movra.java.class.data=auto" "movra.java.class.data.dir=$(win "$shared")\\cds"
    run
    expect_options "-Dfirst=option"
    [ ! -e "$shared/cds" ] || { rm -rf "$shared"; fail "the class-data folder was made below Z:\\tmp"; }
    rm -rf "$shared"
    ;;
Java17)
    archive_case "17.0.9" "-Xlog:cds*=off"
    ;;
Java21)
    archive_case "21.0.2" "-Xlog:cds*=off"
    ;;
Java24)
    archive_case "24.0.2" "-Xlog:cds*=off"
    ;;
Java25)
    archive_case "25.0.1" "-Xlog:aot*=off" "-Xlog:cds*=off"
    ;;
Java25LauncherOptionsVariable)
    # java reads JDK_JAVA_OPTIONS, the VM inside the launcher never does: the archive step runs without it.
    export JDK_JAVA_OPTIONS=-XX:-UseCompressedOops
    archive_case "25.0.1" "-Xlog:aot*=off" "-Xlog:cds*=off"
    ;;
Java25SystemExit)
    # The program ends the VM itself: the VM calls the launcher's exit hook, which starts the archive step
    # before the process ends with the program's code.
    java_version "25.0.1"
    write_lap "movra.java.class.data=auto" "movra.java.class.data.dir=$(win "$cds")" "-Dtestvm.mode=main-exits"
    run 3
    grep -qx "System.exit 3" "$record" || fail "main did not end the VM"
    java_ran && grep -q "^argument -Xshare:dump$" "$java_record" || fail "java did not dump the archive"
    run 3
    options | grep -q '^-XX:SharedArchiveFile=' || fail "the next run did not use the archive"
    ;;
Java25FailedCreation)
    # java fails: no archive, and once the step is over, a marker that keeps later runs of the same program,
    # VM and options from recording again (they start without class-data options); without java nothing is
    # recorded either.
    java_version "25.0.1"
    write_lap "movra.java.class.data=auto" "movra.java.class.data.dir=$(win "$cds")"
    MOVRA_TESTJAVA_EXIT=1 run
    java_ran || fail "java did not run"
    rm "$cds"/*.new && touch -d '1 hour ago' "$cds"/*.args
    run
    [ "$(folder_files | sed -E 's/[0-9a-f]{8}-[0-9a-f]{16}/HASH/')" = "Tool-HASH.jsa.failed" ] ||
        fail "the folder does not hold the marker alone"
    run
    expect_options "-Dfirst=option"
    [ ! -e "$java_record" ] || fail "java ran again"
    rm "$cds"/* "$home/bin/java.exe"
    run
    expect_options "-Dfirst=option"
    [ -z "$(folder_files)" ] || fail "files were made without java"
    ;;
DefaultFolder)
    # Without the folder key the archives go below %LOCALAPPDATA%.
    java_version "17.0.9"
    write_lap "movra.java.class.data=auto"
    run
    local_app_data=$("$wine_run" cmd /c echo %LOCALAPPDATA% | tr -d '\r' | sed 's/\\/\\x5C/g')
    expect_options "-Dfirst=option" "-Xlog:cds*=off" \
        "-XX:DumpLoadedClassList=$local_app_data\\x5CMovra\\x5Ccds\\x5CTool-HASH.jsa.PID.list" "exit extraInfo=set"
    ;;
LongClassPath)
    # 400 jars with long paths: a class path of about 50,000 characters, more than a Windows command line
    # holds. java gets it through its argument file, whole; the archive is made, and the next run uses it.
    java_version "25.0.1"
    lib=$work/app/lib-folder-with-a-name-long-enough-to-make-each-class-path-entry-take-more-room
    mkdir -p "$lib"
    for i in $(seq -w 1 400); do : >"$lib/library-with-a-long-name-that-takes-room-$i.jar"; done
    write_lap "movra.classpath.jars.dir=$(win "$lib")" "movra.java.class.data=auto" \
        "movra.java.class.data.dir=$(win "$cds")"
    run
    java_ran || fail "java did not run"
    class_path=$(sed -n 's/^argument -Djava.class.path=//p' "$java_record")
    [ "$(printf '%s' "$class_path" | tr ';' '\n' | grep -c 'library-with-a-long-name')" -eq 400 ] ||
        fail "java did not get the whole class path"
    [ "${#class_path}" -gt 32767 ] || fail "the class path is shorter than a command line may be"
    run
    options | grep -q '^-XX:SharedArchiveFile=' || fail "the next run did not use the archive"
    ;;
WithoutKey)
    # Absent, "no" or any word but "auto": the options are the .lap's alone, and no folder is made.
    java_version "17.0.9"
    for key in "movra.java.class.data.dir=$(win "$cds")" "movra.java.class.data=no" "movra.java.class.data=yes"; do
        write_lap "$key" "-Dlast=option"
        run
        expect_options "-Dfirst=option" "-Dlast=option"
        [ ! -e "$cds" ] || fail "an archive folder was made with '$key'"
    done
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
