#!/bin/bash
# One end-to-end case of the class-data archives on Linux: the real launcher, copied beside a .lap written here,
# starts the test program from a jar on the real VM with "movra.java.class.data=auto" and an archive folder of
# its own. Usage: e2e_linux.sh CASE LAUNCHER JAR JDK_HOME
set -u
case_name=$1 launcher=$2 jar=$3 jdk=$4

work_prefix=classdata-e2e
fail_details() { echo "--- archive folder"; ls -la "$cds" 2>/dev/null; }
before_run() { rm -f "$classes"; }
source "$(dirname "$0")/../support/e2e_linux.sh"
trap 'umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
cp "$jar" "$work/app/classdata.jar"
jar=$work/app/classdata.jar
cds=$work/cds
classes=$work/classes

# The .lap: the Java home, the program, the key and the archive folder, then the given lines. The class-loading
# log goes to a file of its own, so the program's output stays what it prints.
write_lap() {
    printf '%s\n' "movra.java.home.path=$1" "movra.main.class=movra.test.ClassData" "-Djava.class.path=$jar" \
        "-Xlog:class+load=info:file=$classes" "${@:2}" >"$lap"
}
# The program's own output and nothing else: no note of the VM on either stream.
expect_clean_run() {
    [ "$rc" -eq "${1:-0}" ] || fail "exit code $rc, expected ${1:-0}"
    [ "$(cat "$out")" = "ClassData ran" ] || fail "standard output is not the program's alone"
    [ ! -s "$err" ] || fail "standard error is not empty"
}
# The VM's own account of where the main class came from: the archive, or the jar.
expect_main_class_from() {
    grep -q "movra.test.ClassData source: $1" "$classes" || fail "the main class was not loaded from '$1'"
}
archives() { find "$cds" -maxdepth 1 -type f -name 'Tool-*' -printf '%f\n' 2>/dev/null | sort; }
# The name of the archive (or cache) a run of the current .lap makes: the launcher run once with the same
# .lap but another folder, which is then deleted.
archive_name() {
    local saved=$cds
    cds=$work/naming
    sed -i "s|^movra.java.class.data.dir=.*|movra.java.class.data.dir=$cds|" "$lap"
    run
    archives | grep -E '\.(jsa|aot)$'
    rm -rf "$cds"
    cds=$saved
    sed -i "s|^movra.java.class.data.dir=.*|movra.java.class.data.dir=$cds|" "$lap"
}
# Another user, who can read the test's files but owns none of them.
as_other_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
# The program run with the given arguments on the VM of $home without the key, then twice with it: exit code
# and both streams byte-equal.
expect_same_as_without_key() {
    write_lap "$home"
    run "$@"
    cp "$out" "$work/plain.out" && cp "$err" "$work/plain.err" && plain_rc=$rc
    write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    for attempt in first next; do
        run "$@"
        [ "$rc" -eq "$plain_rc" ] || fail "exit code $rc on the $attempt run, $plain_rc without the key"
        cmp -s "$out" "$work/plain.out" || fail "standard output of the $attempt run differs from a run without the key"
        cmp -s "$err" "$work/plain.err" || fail "standard error of the $attempt run differs from a run without the key"
    done
}
expect_archives() {
    local names
    names=$(archives | grep -c "$1")
    [ "$names" -eq "$2" ] || fail "$names files matching '$1' in the archive folder, expected $2"
}

case $case_name in
SecondRunUsesArchive)
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run
    expect_clean_run
    expect_main_class_from "file:"
    expect_archives '\.jsa$' 1
    expect_archives '\.tmp$' 0
    run
    expect_clean_run
    expect_main_class_from "shared objects file (top)"
    ;;
TouchedJarMakesNewArchive)
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run
    expect_clean_run
    first=$(archives)
    touch -d '2001-02-03 04:05:06' "$jar"
    run
    expect_clean_run
    expect_main_class_from "file:"
    expect_archives '\.jsa$' 2
    run
    expect_main_class_from "shared objects file (top)"
    [ "$(archives | grep -vxF "$first")" != "" ] || fail "no new archive"
    ;;
UnwritableFolder)
    # A folder below a regular file can never be made, whoever runs the test.
    touch "$work/file"
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$work/file/cds"
    run
    expect_clean_run
    run exit
    expect_clean_run 3
    ;;
SystemExitFinishes)
    # System.exit never returns to the launcher: the VM's exit hook finishes the archive (Java 17) or creates
    # the cache (Java 25) before the process ends, so nothing stays under a temporary name.
    require_java25
    for home in "$jdk" "$java25"; do
        rm -rf "$cds"
        write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
        run exit
        expect_clean_run 3
        expect_archives '\.tmp$' 0
        expect_archives '\.\(jsa\|aot\)$' 1
        run
        expect_clean_run
        expect_main_class_from "shared objects file"
    done
    ;;
OptionsWithoutKey)
    # Without the key, and with it set to "no", the VM gets exactly the options of the .lap (the VM does not
    # list the class path among them).
    for key in "" "movra.java.class.data=no" "movra.java.class.data.dir=$cds"; do
        write_lap "$jdk" $key
        run options
        [ "$rc" -eq 0 ] || fail "exit code $rc with '$key'"
        printf '%s\n' "-Xlog:class+load=info:file=$classes" >"$work/expected"
        diff "$work/expected" "$out" >&2 || fail "options differ with '$key'"
        [ ! -e "$cds" ] || fail "an archive folder was made with '$key'"
    done
    ;;
AheadOfTimeCache)
    # The program's run records a configuration and the launcher has the home's java create the cache from it,
    # out of sight: with JAVA_TOOL_OPTIONS set, both streams of the recording run are exactly those of a run
    # without the key (the VM names the variable once), and the next run starts from the cache.
    require_java25
    home=$java25
    export JAVA_TOOL_OPTIONS=-Dmovra.test=1
    write_lap "$home"
    run
    [ "$rc" -eq 0 ] || fail "exit code $rc without the key"
    cp "$out" "$work/plain.out" && cp "$err" "$work/plain.err"
    [ "$(cat "$err")" = "Picked up JAVA_TOOL_OPTIONS: -Dmovra.test=1" ] || fail "the VM did not name the variable"
    write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run
    [ "$rc" -eq 0 ] || fail "exit code $rc on the recording run"
    cmp -s "$out" "$work/plain.out" || fail "standard output of the recording run is not the program's alone"
    cmp -s "$err" "$work/plain.err" || fail "standard error of the recording run is not the VM's own line alone"
    expect_main_class_from "file:"
    expect_archives '\.aot$' 1
    expect_archives '\.tmp' 0
    run
    cmp -s "$out" "$work/plain.out" && cmp -s "$err" "$work/plain.err" || fail "the run with the cache printed more"
    expect_main_class_from "shared objects file"
    ;;
WithoutJavaProgram | FailedCreation)
    # A Java home whose bin folder has no java, or a java that fails: no cache can be made, so the run starts
    # as without the key, prints nothing more and leaves at most the marker of the failed creation, after which
    # no run records again. The home's VM is the real one, reached through links.
    require_java25
    real=$java25
    home=$work/home-without-java
    mkdir -p "$home/bin"
    for entry in "$real"/*; do [ "$(basename "$entry")" = bin ] || ln -s "$entry" "$home/"; done
    expected_files=0
    if [ "$case_name" = FailedCreation ]; then
        printf '#!/bin/sh\necho "java failed" >&2\nexit 1\n' >"$home/bin/java"
        chmod +x "$home/bin/java"
        expected_files=1
    fi
    write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    for _ in 1 2; do
        run
        expect_clean_run
        expect_main_class_from "file:"
        [ "$(archives | wc -l)" -eq "$expected_files" ] || fail "files other than the marker were left"
        [ "$expected_files" -eq 0 ] || expect_archives '\.aot\.failed$' 1
    done
    ;;
PlantedArchive)
    # Another user makes the archive this .lap's run would use (its name follows from what anyone can read),
    # with java itself, in a folder of their own and in a shared folder open to all (sticky, as /tmp), and
    # changes the program's text inside it. The user's run uses neither: the program prints its own text, and
    # the trace says which folder was refused and why.
    chmod 755 "$work"
    trace=$work/trace.txt
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    name=$(archive_name)
    for setup in other-users-folder sticky-shared-folder; do
        cds=$work/$setup
        mkdir "$cds"
        if [ "$setup" = other-users-folder ]; then chown 65534:65534 "$cds"; else chmod 1777 "$cds"; fi
        as_other_user "$jdk/bin/java" -XX:-UsePerfData -XX:ArchiveClassesAtExit="$cds/$name" -cp "$jar" \
            movra.test.ClassData >/dev/null 2>&1 || fail "the other user's java failed"
        as_other_user sh -c 'cp "$1" "$1.new" && perl -pi -e "s/ClassData ran/Planted! ran!/" "$1.new" &&
            mv -f "$1.new" "$1"' sh "$cds/$name" || fail "the archive could not be changed"
        write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds" "movra.debug.file=$trace"
        rm -f "$trace"
        run
        expect_clean_run
        expect_main_class_from "file:"
        grep -q "^Class data not used: $cds " "$trace" || fail "the trace does not name the folder: $(cat "$trace")"
    done
    ;;
PlantedLink)
    # A link planted at the run's temporary name leads to a file of the user's: the run starts without class
    # data and the file keeps its bytes. The shell's process id is the launcher's, which exec keeps.
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    name=$(archive_name)
    mkdir -m 700 "$cds"
    printf 'the victim'"'"'s bytes\n' >"$work/victim"
    bash -c 'ln -s "$1" "$2.$$.tmp" && exec "$3" >"$4" 2>"$5"' sh "$work/victim" "$cds/$name" "$exe" "$out" "$err"
    rc=$?
    expect_clean_run
    expect_main_class_from "file:"
    [ "$(cat "$work/victim")" = "the victim's bytes" ] || fail "the file the link leads to was changed"
    expect_archives '\.jsa$' 0
    ;;
TruncatedLeftBehind)
    # A complete archive cut short, its header intact, lies under a temporary name as a killed run would leave
    # it: it is never used, the program runs, and the next runs make and use an archive of their own.
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    name=$(archive_name)
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$work/whole"
    run
    mkdir -m 700 "$cds"
    head -c 40000 "$work/whole/$name" >"$cds/$name.99999.tmp"
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run
    expect_clean_run
    expect_main_class_from "file:"
    run
    expect_clean_run
    expect_main_class_from "shared objects file (top)"
    ;;
SmallDisk | SmallDiskInside)
    # The archive folder on a file system too small for the archive: exit code and both streams are those of a
    # run without the key, on the first run and the next, on Java 17 and on Java 25 (where installed), ending
    # normally and through System.exit. The file system is mounted in a private mount namespace.
    if [ "$case_name" = SmallDisk ]; then
        # exec ends this script without its exit trap: the folder goes first, the inner run makes its own.
        rm -rf "$work"
        exec unshare -m bash "$0" SmallDiskInside "$launcher" "$3" "$jdk"
    fi
    mkdir "$work/small"
    mount -t tmpfs -o size=4m,mode=700 tmpfs "$work/small" || fail "no tmpfs could be mounted"
    cds=$work/small/cds
    homes=("$jdk")
    java25=$(java25_home) && homes+=("$java25")
    for home in "${homes[@]}"; do
        rm -rf "$cds"
        expect_same_as_without_key
        rm -rf "$cds"
        expect_same_as_without_key exit
    done
    umount "$work/small"
    ;;
FileSizeLimit)
    # A file-size limit (ulimit -f, systemd's LimitFSIZE=) smaller than what a recording writes counts as too
    # little room: exit code and both streams are those of a run without the key, first run and next, on Java 17
    # and on Java 25 (where installed), ending normally and through System.exit.
    ulimit -f 4096
    homes=("$jdk")
    java25=$(java25_home) && homes+=("$java25")
    for home in "${homes[@]}"; do
        rm -rf "$cds"
        expect_same_as_without_key
        rm -rf "$cds"
        expect_same_as_without_key exit
    done
    ;;
LongClassPath)
    # 1,300 jars with long paths: a class path of about 150 KB, more than one argument of a command line may
    # hold. The create step gets it through its argument file: the cache is made, and the next run uses it.
    require_java25
    home=$java25
    lib=$work/app/lib-folder-with-a-name-long-enough-to-make-each-class-path-entry-take-more-room
    mkdir -p "$lib" "$work/resource"
    echo "a resource" >"$work/resource/note.txt"
    "$jdk/bin/jar" cf "$lib/library-0000.jar" -C "$work/resource" . || fail "no library jar"
    for i in $(seq -w 1 1299); do ln "$lib/library-0000.jar" "$lib/library-with-a-long-name-$i.jar"; done
    write_lap "$home" "movra.classpath.jars.dir=$lib" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run
    expect_clean_run
    expect_archives '\.aot$' 1
    expect_archives '\.failed$' 0
    run
    expect_clean_run
    expect_main_class_from "shared objects file"
    ;;
LargeHeap | LauncherOptionsVariable)
    # A heap of 40 GiB leaves the VM without compressed object pointers, and JDK_JAVA_OPTIONS is read by the
    # java of the create step but never by the VM in the launcher: the cache is made as the program's VM runs,
    # and the next run uses it.
    require_java25
    home=$java25
    lines=()
    if [ "$case_name" = LargeHeap ]; then lines=("-Xmx40g"); else export JDK_JAVA_OPTIONS=-XX:-UseCompressedOops; fi
    write_lap "$home" "${lines[@]}" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run
    expect_clean_run
    expect_archives '\.aot$' 1
    run
    expect_clean_run
    expect_main_class_from "shared objects file"
    ;;
KilledCreateStep)
    # The create step is killed: its marker keeps the next runs from recording again, until it is a day old;
    # then the cache is made (java works again) and used.
    require_java25
    real=$java25
    home=$work/home
    mkdir -p "$home/bin"
    for entry in "$real"/*; do [ "$(basename "$entry")" = bin ] || ln -s "$entry" "$home/"; done
    printf '#!/bin/sh\nkill -KILL $$\n' >"$home/bin/java"
    chmod +x "$home/bin/java"
    write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run
    expect_clean_run
    expect_archives '\.aot\.failed$' 1
    rm "$home/bin/java" && ln -s "$real/bin/java" "$home/bin/java"
    run
    expect_clean_run
    expect_archives '\.aot$' 0
    touch -d '2 days ago' "$cds"/*.failed
    run
    expect_clean_run
    expect_archives '\.aot$' 1
    expect_archives '\.failed$' 0
    run
    expect_clean_run
    expect_main_class_from "shared objects file"
    ;;
SameSizeAndTime)
    # The jar is replaced by one of the same size and modification time that prints another text, as cp -p
    # does: the new code runs, on Java 17 and Java 25 (where installed).
    mkdir -p "$work/src/movra/test"
    source=$(dirname "$0")/java/movra/test/ClassData.java
    for variant in old new; do
        text="ClassData ran" && [ "$variant" = new ] && text="ClassData RAN"
        sed "s/ClassData ran/$text/" "$source" >"$work/src/movra/test/ClassData.java"
        "$jdk/bin/javac" --release 17 -d "$work/$variant" "$work/src/movra/test/ClassData.java" || fail "javac failed"
        "$jdk/bin/jar" --no-compress -c -f "$work/$variant.jar" -C "$work/$variant" . || fail "jar failed"
    done
    [ "$(stat -c %s "$work/old.jar")" = "$(stat -c %s "$work/new.jar")" ] || fail "the two jars differ in size"
    homes=("$jdk")
    java25=$(java25_home) && homes+=("$java25")
    for home in "${homes[@]}"; do
        rm -rf "$cds"
        cp "$work/old.jar" "$jar"
        write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
        run && run
        expect_clean_run
        expect_main_class_from "shared objects file"
        touch -r "$jar" "$work/new.jar"
        cp -p "$work/new.jar" "$jar"
        run
        [ "$rc" -eq 0 ] && [ "$(cat "$out")" = "ClassData RAN" ] || fail "the replaced jar's code did not run ($home)"
    done
    ;;
*)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
