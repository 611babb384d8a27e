#!/bin/bash
# One end-to-end case of the class-data options under Wine: the real MovraLauncher.exe starts the test VM
# library laid out as a Java home whose release file gives the version, and the test VM records the options it
# was given; the home's java is a stand-in that records its arguments and writes the cache it is asked for.
# Usage: e2e_wine.sh CASE WINE_RUN LAUNCHER_EXE TEST_VM_DLL TEST_JAVA_EXE
set -u
case_name=$1 wine_run=$2 launcher=$3 testvm=$4 testjava=$5

work=$(mktemp -d "${TMPDIR:-/tmp}/movra-classdata-wine-XXXXXX")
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
run() {
    rm -f "$record" "$java_record"
    "$wine_run" "$exe" >"$work/out" 2>"$work/err"
    rc=$?
    [ "$rc" -eq "${1:-0}" ] || fail "exit code $rc, expected ${1:-0}"
    [ ! -s "$work/out" ] && [ ! -s "$work/err" ] || fail "the launcher printed something"
}
# The record's options, the digest and the process id in the archive names written as HASH and PID.
options() {
    sed -n 's/^option //p' "$record" | sed -E 's/Tool-[0-9a-f]{8}-[0-9a-f]{16}\./Tool-HASH./; s/\.[0-9]+\.tmp$/.PID.tmp/'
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
    sed -E 's/Tool-[0-9a-f]{8}-[0-9a-f]{16}\./Tool-HASH./; s/\.[0-9]+\.(new\.)?tmp$/.PID.\1tmp/' "$java_record" \
        >"$work/java" 2>/dev/null
    diff "$work/expected" "$work/java" >&2 || fail "java's arguments differ"
}
# Java 24 and later: the run records a configuration, java creates the cache from it once the VM is gone,
# and the next run uses the cache. The quiet options of the version come first.
ahead_of_time_case() {
    java_version "$1"
    shift
    local cache
    cache=$(win "$cds")\\Tool-HASH.aot
    write_lap "movra.java.class.data=auto" "movra.java.class.data.dir=$(win "$cds")"
    run
    expect_options "-Dfirst=option" "$@" "-XX:+UnlockDiagnosticVMOptions" "-XX:-DisplayVMOutput" \
        "-XX:AOTMode=record" "-XX:AOTConfiguration=$(recorded "$cds")\\x5CTool-HASH.aot.PID.tmp" "exit extraInfo=set"
    expect_java_record "argument -Djava.class.path=" "argument -XX:AOTMode=create" \
        "argument -XX:AOTConfiguration=$cache.PID.tmp" "argument -XX:AOTCache=$cache.PID.new.tmp" \
        "stdin null" "stdout null" "stderr null"
    [ "$(folder_files | sed -E 's/[0-9a-f]{8}-[0-9a-f]{16}/HASH/')" = "Tool-HASH.aot" ] ||
        fail "the folder does not hold the cache alone"
    run
    expect_options "-Dfirst=option" "$@" "-XX:AOTCache=$(recorded "$cds")\\x5CTool-HASH.aot"
    [ ! -e "$java_record" ] || fail "java ran with a cache in place"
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
    # The first run asks for the archive under a temporary name; the test VM writes none, so the launcher
    # deletes that name again. Once an archive is there, the next run uses it.
    java_version "17.0.9"
    write_lap "movra.java.class.data=auto" "movra.java.class.data.dir=$(win "$cds")"
    run
    expect_options "-Dfirst=option" "-Xlog:cds*=off" \
        "-XX:ArchiveClassesAtExit=$(recorded "$cds")\\x5CTool-HASH.jsa.PID.tmp" "exit extraInfo=set"
    [ -z "$(folder_files)" ] || fail "an incomplete recording was kept"
    name=$(sed -n 's/^option -XX:ArchiveClassesAtExit=.*\\x5C\(Tool-.*\.jsa\)\.[0-9]*\.tmp$/\1/p' "$record")
    printf '\xa8\xab\x0b\xf0 a complete dynamic archive' >"$cds/$name"
    run
    expect_options "-Dfirst=option" "-Xlog:cds*=off" "-XX:SharedArchiveFile=$(recorded "$cds")\\x5CTool-HASH.jsa"
    ;;
Java21)
    java_version "21.0.2"
    write_lap "movra.java.class.data=auto" "movra.java.class.data.dir=$(win "$cds")"
    for _ in 1 2; do
        run
        expect_options "-Dfirst=option" "-Xlog:cds*=off" "-XX:+AutoCreateSharedArchive" \
            "-XX:SharedArchiveFile=$(recorded "$cds")\\x5CTool-HASH.jsa"
        [ -z "$(folder_files)" ] || fail "the launcher left a file where the VM keeps its archive"
    done
    ;;
Java24)
    ahead_of_time_case "24.0.2" "-Xlog:cds*=off"
    ;;
Java25)
    ahead_of_time_case "25.0.1" "-Xlog:aot*=off" "-Xlog:cds*=off"
    ;;
Java25LauncherOptionsVariable)
    # java reads JDK_JAVA_OPTIONS, the VM inside the launcher never does: the create step runs without it.
    export JDK_JAVA_OPTIONS=-XX:-UseCompressedOops
    ahead_of_time_case "25.0.1" "-Xlog:aot*=off" "-Xlog:cds*=off"
    ;;
Java25SystemExit)
    # The program ends the VM itself: the VM calls the launcher's exit hook, which has the cache created before
    # the process ends with the program's code.
    java_version "25.0.1"
    write_lap "movra.java.class.data=auto" "movra.java.class.data.dir=$(win "$cds")" "-Dtestvm.mode=main-exits"
    run 3
    grep -qx "System.exit 3" "$record" || fail "main did not end the VM"
    grep -q "^argument -XX:AOTMode=create$" "$java_record" || fail "java did not create the cache"
    [ "$(folder_files | sed -E 's/[0-9a-f]{8}-[0-9a-f]{16}/HASH/')" = "Tool-HASH.aot" ] ||
        fail "the folder does not hold the cache alone"
    ;;
Java25FailedCreation)
    # java fails: no cache, and a marker that keeps later runs of the same program, VM and options from
    # recording again; without java nothing is recorded either.
    java_version "25.0.1"
    write_lap "movra.java.class.data=auto" "movra.java.class.data.dir=$(win "$cds")"
    MOVRA_TESTJAVA_EXIT=1 run
    grep -q "^argument -XX:AOTMode=create$" "$java_record" || fail "java did not run"
    [ "$(folder_files | sed -E 's/[0-9a-f]{8}-[0-9a-f]{16}/HASH/')" = "Tool-HASH.aot.failed" ] ||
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
        "-XX:ArchiveClassesAtExit=$local_app_data\\x5CMovra\\x5Ccds\\x5CTool-HASH.jsa.PID.tmp" "exit extraInfo=set"
    ;;
LongClassPath)
    # 400 jars with long paths: a class path of about 50,000 characters, more than a Windows command line
    # holds. java gets it through its argument file, whole; the cache is made, and the next run uses it.
    java_version "25.0.1"
    lib=$work/app/lib-folder-with-a-name-long-enough-to-make-each-class-path-entry-take-more-room
    mkdir -p "$lib"
    for i in $(seq -w 1 400); do : >"$lib/library-with-a-long-name-that-takes-room-$i.jar"; done
    write_lap "movra.classpath.jars.dir=$(win "$lib")" "movra.java.class.data=auto" \
        "movra.java.class.data.dir=$(win "$cds")"
    run
    class_path=$(sed -n 's/^argument -Djava.class.path=//p' "$java_record")
    [ "$(printf '%s' "$class_path" | tr ';' '\n' | grep -c 'library-with-a-long-name')" -eq 400 ] ||
        fail "java did not get the whole class path"
    [ "${#class_path}" -gt 32767 ] || fail "the class path is shorter than a command line may be"
    [ "$(folder_files | sed -E 's/[0-9a-f]{8}-[0-9a-f]{16}/HASH/')" = "Tool-HASH.aot" ] ||
        fail "the folder does not hold the cache alone"
    run
    options | grep -q '^-XX:AOTCache=' || fail "the next run did not use the cache"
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
