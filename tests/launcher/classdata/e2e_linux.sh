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
# Builds a release of the test program into the jar named: the old one, or the new one, which prints another text.
release_jar() {
    local variant=$1 jar=$2 text="ClassData ran"
    [ "$variant" = old ] || text="ClassData RAN"
    mkdir -p "$work/src/movra/test" "$(dirname "$jar")"
    sed "s/ClassData ran/$text/" "$(dirname "$0")/java/movra/test/ClassData.java" >"$work/src/movra/test/ClassData.java"
    "$jdk/bin/javac" --release 17 -d "$work/$variant" "$work/src/movra/test/ClassData.java" || fail "javac failed"
    "$jdk/bin/jar" --no-compress -c -f "$jar" -C "$work/$variant" . || fail "jar failed"
}
archives() { find "$cds" -maxdepth 1 -type f -name 'Tool-*' -printf '%f\n' 2>/dev/null | sort; }
# Waits until no archive step for the archive folder runs: the step is detached, nothing else waits for it.
settle() {
    local i
    for i in $(seq 600); do pgrep -f -- "$cds/" >/dev/null || return 0; sleep 0.1; done
    fail "an archive step still runs after a minute"
}
# A run, its archive step, and the next run, which gives the archive its name.
run_and_settle() { run "$@"; settle; }
# The name of the archive (or cache) a run of the current .lap makes: the launcher run once with the same
# .lap but another folder, which is then deleted.
archive_name() {
    local saved=$cds
    cds=$work/naming
    sed -i "s|^movra.java.class.data.dir=.*|movra.java.class.data.dir=$cds|" "$lap"
    run
    settle
    archives | sed -n 's/\.[0-9]*\.list$//p'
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
# The same, from an empty archive folder, on Java 17 and on Java 25 (where installed), ending normally and
# through System.exit.
expect_same_as_without_key_on_each_vm() {
    local homes=("$jdk") java25
    java25=$(java25_home) && homes+=("$java25")
    for home in "${homes[@]}"; do
        rm -rf "$cds"
        expect_same_as_without_key
        rm -rf "$cds"
        expect_same_as_without_key exit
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
    run_and_settle
    expect_clean_run
    expect_main_class_from "file:"
    run
    expect_clean_run
    expect_main_class_from "shared objects file"
    expect_archives '\.jsa$' 1
    [ "$(archives | wc -l)" -eq 1 ] || fail "the step's files were left"
    ;;
TouchedJarMakesNewArchive)
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run_and_settle
    run
    expect_clean_run
    first=$(archives)
    touch -d '2001-02-03 04:05:06' "$jar"
    run_and_settle
    expect_clean_run
    expect_main_class_from "file:"
    run
    expect_main_class_from "shared objects file"
    expect_archives '\.jsa$' 2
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
    # System.exit never returns to the launcher: the VM's exit hook starts the archive step before the process
    # ends with the program's code, and the next run uses the archive (Java 17 and Java 25).
    require_java25
    for home in "$jdk" "$java25"; do
        rm -rf "$cds"
        write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
        run_and_settle exit
        expect_clean_run 3
        run
        expect_clean_run
        expect_main_class_from "shared objects file"
        expect_archives '\.jsa$' 1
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
ToolOptionsNamedOnce)
    # The program's run records a class list and the launcher has the home's java dump the archive from it,
    # out of sight (Java 25): with JAVA_TOOL_OPTIONS set, both streams of the recording run are exactly those of
    # a run without the key (the VM names the variable once), and the next run starts from the archive.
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
    settle
    run
    cmp -s "$out" "$work/plain.out" && cmp -s "$err" "$work/plain.err" || fail "the run with the archive printed more"
    expect_main_class_from "shared objects file"
    ;;
WithoutJavaProgram | FailedCreation)
    # A Java home whose bin folder has no java, or a java that fails: no archive can be made, so every run
    # starts as without the key and prints nothing more. A failed step is over once it is older than a step
    # may take: it leaves only the marker of the failed creation, after which no run records again. The
    # home's VM is the real one, reached through links.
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
    for _ in 1 2 3; do
        run_and_settle
        expect_clean_run
        expect_main_class_from "file:"
        find "$cds" -name '*.args' -exec touch -d '1 hour ago' {} +
    done
    [ "$(archives | wc -l)" -eq "$expected_files" ] || fail "files other than the marker were left"
    [ "$expected_files" -eq 0 ] || expect_archives '\.jsa\.failed$' 1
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
    bash -c 'ln -s "$1" "$2.$$.list" && exec "$3" >"$4" 2>"$5"' sh "$work/victim" "$cds/$name" "$exe" "$out" "$err"
    rc=$?
    expect_clean_run
    expect_main_class_from "file:"
    [ "$(cat "$work/victim")" = "the victim's bytes" ] || fail "the file the link leads to was changed"
    expect_archives '\.jsa$' 0
    ;;
KilledStep)
    # The archive step is killed while it writes (the home's java, a stand-in around the real one, has strace
    # kill it with SIGKILL at its second write to the archive), and a step of a killed run left a copy cut
    # short: what they leave under their temporary names lacks what the VM writes last, so no later run uses
    # it, and once the steps are over the runs make and use an archive of their own.
    command -v strace >/dev/null || { echo "strace is not installed: skipped"; exit 77; }
    home=$work/home
    mkdir -p "$home/bin"
    for entry in "$jdk"/*; do [ "$(basename "$entry")" = bin ] || ln -s "$entry" "$home/"; done
    printf '#!/bin/bash\nnew=$(ls "%s"/*.new)\nexec strace -f -qq -o /dev/null -P "$new" -e trace=write %s "%s" "$@"\n' \
        "$cds" "-e inject=write:signal=KILL:when=2" "$jdk/bin/java" >"$home/bin/java"
    chmod +x "$home/bin/java"
    write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    name=$(archive_name)
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$work/whole"
    run_and_settle
    run
    mkdir -m 700 "$cds"
    { printf '\0\0\0\0'; tail -c +5 "$work"/whole/*.jsa | head -c 40000; } >"$cds/$name.99999.new"
    : >"$cds/$name.99999.args"
    write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run
    expect_clean_run
    expect_main_class_from "file:"
    touch -d '1 hour ago' "$cds/$name.99999.args"
    run
    rm "$cds"/*.failed
    run_and_settle
    expect_clean_run
    killed=$(find "$cds" -name '*.new' -size +1k | wc -l)
    [ "$killed" -eq 1 ] || fail "the killed step left no archive cut short"
    for _ in 1 2; do
        run
        expect_clean_run
        expect_main_class_from "file:"
    done
    rm "$home/bin/java" && ln -s "$jdk/bin/java" "$home/bin/java"
    find "$cds" -name '*.args' -exec touch -d '1 hour ago' {} +
    run
    touch -d '2 days ago' "$cds"/*.failed
    run_and_settle
    run
    expect_clean_run
    expect_main_class_from "shared objects file"
    [ "$(archives | wc -l)" -eq 1 ] || fail "files of the killed steps were left"
    ;;
FiftyAtOnce)
    # 50 first runs at once: each prints what a run without the key prints, and together they make one
    # archive, which the next run uses.
    write_lap "$jdk"
    run
    cp "$out" "$work/plain.out" && cp "$err" "$work/plain.err" && plain_rc=$rc
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    sed -i '/^-Xlog:class+load/d' "$lap"
    for i in $(seq 50); do "$exe" >"$work/out.$i" 2>"$work/err.$i" & echo $! >"$work/pid.$i"; done
    for i in $(seq 50); do
        wait "$(cat "$work/pid.$i")"
        code=$?
        [ "$code" -eq "$plain_rc" ] || fail "run $i: exit code $code, $plain_rc without the key"
        cmp -s "$work/out.$i" "$work/plain.out" || fail "run $i: standard output differs from a run without the key"
        cmp -s "$work/err.$i" "$work/plain.err" || fail "run $i: standard error differs from a run without the key"
    done
    settle
    write_lap "$jdk" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run
    expect_clean_run
    expect_main_class_from "shared objects file"
    [ "$(archives)" = "$(archives | grep '\.jsa$')" ] && expect_archives '\.jsa$' 1 ||
        fail "not one archive alone: $(archives | tr '\n' ' ')"
    ;;
RefusedFolder)
    # A class-data folder the trust layer refuses, itself or a folder above it: no class list is recorded and
    # no archive step ever runs (the home's java, a stand-in around the real one, notes every start).
    home=$work/home
    mkdir -p "$home/bin"
    for entry in "$jdk"/*; do [ "$(basename "$entry")" = bin ] || ln -s "$entry" "$home/"; done
    printf '#!/bin/sh\necho started >>"%s"\nexec "%s" "$@"\n' "$work/java-started" "$jdk/bin/java" >"$home/bin/java"
    chmod +x "$home/bin/java"
    chmod 755 "$work"
    for setup in group-writable world-writable sticky-shared other-users parent-writable; do
        cds=$work/$setup/cds
        mkdir -p -m 700 "$cds"
        chmod 755 "$work/$setup"
        case $setup in
        group-writable) chmod 770 "$cds" ;;
        world-writable) chmod 777 "$cds" ;;
        sticky-shared) chmod 1777 "$cds" ;;
        other-users) chown 65534:65534 "$cds" ;;
        parent-writable) chmod 777 "$work/$setup" ;;
        esac
        write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
        for _ in 1 2; do
            run
            expect_clean_run
            expect_main_class_from "file:"
        done
        settle
        [ ! -e "$work/java-started" ] || fail "an archive step ran with the folder $setup"
        [ -z "$(ls -A "$cds")" ] || fail "files were made in the folder $setup: $(ls -A "$cds")"
    done
    ;;
ReleaseSwitchedByLink)
    # Two releases whose jars have the same size, modification and change times, the class path reaching
    # the current one through a link that a deployment switches: only the inode tells the jars apart, and
    # the new release's code runs, on Java 17 and Java 25 (where installed).
    for variant in old new; do
        release_jar "$variant" "$work/releases/$variant/classdata.jar"
    done
    # One touch of both in the same tick of the file system's clock gives both the same change time.
    same=""
    for _ in $(seq 100); do
        touch -d '2001-02-03 04:05:06' "$work/releases/old/classdata.jar" "$work/releases/new/classdata.jar"
        same=$(stat -c '%s %Y %Z.%z' "$work/releases"/*/classdata.jar | uniq | wc -l)
        [ "$same" -eq 1 ] && break
    done
    [ "$same" -eq 1 ] || fail "no two jars with the same size and times could be made"
    homes=("$jdk")
    java25=$(java25_home) && homes+=("$java25")
    for home in "${homes[@]}"; do
        rm -rf "$cds"
        ln -sfn releases/old "$work/current"
        jar=$work/current/classdata.jar
        write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
        run_and_settle
        run
        expect_clean_run
        expect_main_class_from "shared objects file"
        ln -sfn releases/new "$work/current"
        run
        [ "$rc" -eq 0 ] && [ "$(cat "$out")" = "ClassData RAN" ] || fail "the old release's code ran ($home)"
    done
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
    expect_same_as_without_key_on_each_vm
    # A first run here still records (the list fits); its archive step, which the disk may fail, holds the
    # file system until it ends.
    settle
    umount "$work/small"
    ;;
FileSizeLimit)
    # A file-size limit (ulimit -f, systemd's LimitFSIZE=) smaller than what a recording writes counts as too
    # little room: exit code and both streams are those of a run without the key, first run and next, on Java 17
    # and on Java 25 (where installed), ending normally and through System.exit.
    ulimit -f 4096
    expect_same_as_without_key_on_each_vm
    ;;
LongClassPath)
    # 1,300 jars with long paths: a class path of about 150 KB, more than one argument of a command line may
    # hold. The archive step gets it through its argument file: the archive is made, and the next run uses it.
    require_java25
    home=$java25
    lib=$work/app/lib-folder-with-a-name-long-enough-to-make-each-class-path-entry-take-more-room
    mkdir -p "$lib" "$work/resource"
    echo "a resource" >"$work/resource/note.txt"
    "$jdk/bin/jar" cf "$lib/library-0000.jar" -C "$work/resource" . || fail "no library jar"
    for i in $(seq -w 1 1299); do ln "$lib/library-0000.jar" "$lib/library-with-a-long-name-$i.jar"; done
    write_lap "$home" "movra.classpath.jars.dir=$lib" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run_and_settle
    expect_clean_run
    run
    expect_clean_run
    expect_archives '\.jsa$' 1
    expect_archives '\.failed$' 0
    expect_main_class_from "shared objects file"
    ;;
LargeHeap | LauncherOptionsVariable)
    # A heap of 40 GiB leaves the VM without compressed object pointers, and JDK_JAVA_OPTIONS is read by the
    # java of the archive step but never by the VM in the launcher: the archive is made as the program's VM
    # runs, and the next run uses it.
    require_java25
    home=$java25
    lines=()
    if [ "$case_name" = LargeHeap ]; then lines=("-Xmx40g"); else export JDK_JAVA_OPTIONS=-XX:-UseCompressedOops; fi
    write_lap "$home" "${lines[@]}" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run_and_settle
    expect_clean_run
    run
    expect_clean_run
    expect_archives '\.jsa$' 1
    expect_main_class_from "shared objects file"
    ;;
KilledCreateStep)
    # The archive step is killed: once it is over, its marker keeps the next runs from recording again, until
    # it is a day old; then the archive is made (java works again) and used.
    require_java25
    real=$java25
    home=$work/home
    mkdir -p "$home/bin"
    for entry in "$real"/*; do [ "$(basename "$entry")" = bin ] || ln -s "$entry" "$home/"; done
    printf '#!/bin/sh\nkill -KILL $$\n' >"$home/bin/java"
    chmod +x "$home/bin/java"
    write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
    run_and_settle
    expect_clean_run
    touch -d '1 hour ago' "$cds"/*.args
    run
    expect_clean_run
    expect_archives '\.jsa\.failed$' 1
    rm "$home/bin/java" && ln -s "$real/bin/java" "$home/bin/java"
    run_and_settle
    expect_clean_run
    expect_archives '\.jsa$' 0
    touch -d '2 days ago' "$cds"/*.failed
    run_and_settle
    expect_clean_run
    run
    expect_archives '\.jsa$' 1
    expect_archives '\.failed$' 0
    expect_clean_run
    expect_main_class_from "shared objects file"
    ;;
SameSizeAndTime)
    # The jar is replaced by one of the same size and modification time that prints another text, as cp -p
    # does: the new code runs, on Java 17 and Java 25 (where installed).
    for variant in old new; do
        release_jar "$variant" "$work/$variant.jar"
    done
    [ "$(stat -c %s "$work/old.jar")" = "$(stat -c %s "$work/new.jar")" ] || fail "the two jars differ in size"
    homes=("$jdk")
    java25=$(java25_home) && homes+=("$java25")
    for home in "${homes[@]}"; do
        rm -rf "$cds"
        cp "$work/old.jar" "$jar"
        write_lap "$home" "movra.java.class.data=auto" "movra.java.class.data.dir=$cds"
        run_and_settle
        run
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
