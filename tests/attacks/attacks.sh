#!/bin/bash
# The attack suite: every file the launcher and the device library trust or write, attacked by another local
# user. The victim is user 3000, the attacker user 4242 (setpriv); what the victim runs is copied to a folder
# both can reach. One table of cells, each a row (the attacker's position) and a file; each cell prints how many
# of its runs the attacker won, which must be 0. Cells about /etc and /dev run inside a private mount namespace
# with bind-mounted fakes (never the machine's own); /tmp there is a private tmpfs, so that what the programs
# make in /tmp (the single instance's /tmp/movra-<uid>) stays in the namespace.
#
# usage: attacks.sh LAUNCHER QOMCMD CLASSDATA_JAR JDK17 [CELL...]   (as root, with setpriv and python3)
# A Java 25 under /usr/lib/jvm adds the cells of the ahead-of-time cache's argument file.
set -u

if [ -z "${ATTACKS_IN_NAMESPACE:-}" ]; then
    if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null || ! command -v python3 >/dev/null; then
        echo "SKIP: needs root, setpriv and python3 to play two users"
        exit 77
    fi
    exec env ATTACKS_IN_NAMESPACE=1 unshare --mount --propagation private bash "$0" "$@"
fi

launcher=$(realpath "$1") qomcmd=$(realpath "$2") jar=$(realpath "$3") jdk17=$4
shift 4
only=("$@")
here=$(dirname "$(realpath "$0")")
inventory=$here/../qomcmd/files/inventories/shelf
victim=3000 attacker=4242
export ASAN_OPTIONS=handle_segv=0:allow_user_segv_handler=1:detect_leaks=0
jdk25=
for release in /usr/lib/jvm/*/release; do
    major=$(sed -n 's/^JAVA_VERSION="\([0-9]*\).*/\1/p' "$release")
    if [ -n "$major" ] && [ "$major" -ge 25 ]; then jdk25=$(dirname "$release"); fi
done

mount -t tmpfs -o mode=1777 tmpfs /tmp || { echo "no private /tmp"; exit 1; }
work=$(mktemp -d /tmp/movra-attacks-XXXXXX)
trap 'umount /etc /dev/shm 2>/dev/null; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir -p "$work/app" "$work/vhome"
cp "$launcher" "$work/app/Tool"
cp "$jar" "$work/app/classdata.jar"
chown -R $victim:$victim "$work/app" "$work/vhome"
exe=$work/app/Tool

# Variables a cell adds to the victim's environment.
victim_env=()
as_victim() { setpriv --reuid=$victim --regid=$victim --clear-groups env HOME="$work/vhome" "${victim_env[@]}" "$@"; }
as_attacker() { setpriv --reuid=$attacker --regid=$attacker --clear-groups "$@"; }

# The .lap of the victim's program: Java home, class data or log keys as given.
write_lap() {
    printf '%s\n' "movra.java.home.path=$1" "movra.main.class=movra.test.ClassData" \
        "-Djava.class.path=$work/app/classdata.jar" "${@:2}" >"$exe.lap"
    chown $victim:$victim "$exe.lap"
}
# One run of the victim's program; its exit code. A run whose program printed nothing anywhere is noted: a cell
# whose program never ran proves nothing.
victim_launch() {
    (cd "$work/app" && as_victim "$exe" >"$work/out" 2>"$work/err")
    local rc=$?
    grep -qs "ClassData ran" "$work/out" || grep -rqs "ClassData ran" "$work/a" "$work/shared" "$work/vhome" ||
        echo "the victim's program did not run: $(head -c 300 "$work/err")" >>"$work/notes"
    return $rc
}

# A folder the attacker can rename entries in, holding a folder of the victim's (where the victim keeps its
# files); by row.
attacker_folder() {
    rm -rf "$work/a"
    mkdir "$work/a"
    case $1 in
    folder-above) chown $attacker:$attacker "$work/a"; chmod 755 "$work/a" ;;
    attacker-1777) chown $attacker:$attacker "$work/a"; chmod 1777 "$work/a" ;;
    esac
    mkdir "$work/a/v"
    chown $victim:$victim "$work/a/v"
}

# ---- Cells: each sets up, runs the victim's program, and echoes how many runs the attacker won and how many ran.

# Class data in a folder of the victim's below one the attacker controls: the attacker wins when the victim's VM
# used class data there (an archive it could swap for its own).
cell_classdata() { # ROW
    attacker_folder "$1"
    write_lap "$jdk17" "movra.java.class.data=auto" "movra.java.class.data.dir=$work/a/v/cds"
    victim_launch; victim_launch
    local won=0
    [ -n "$(find "$work/a/v/cds" -type f 2>/dev/null)" ] && won=1
    echo "$won 1"
}
# The default class-data folder under XDG_CACHE_HOME in such a folder.
cell_classdata_default() { # ROW
    attacker_folder "$1"
    write_lap "$jdk17" "movra.java.class.data=auto"
    (cd "$work/app" && as_victim env XDG_CACHE_HOME="$work/a/v/cache" "$exe" >"$work/out" 2>&1)
    local won=0
    [ -n "$(find "$work/a/v/cache" -type f 2>/dev/null)" ] && won=1
    echo "$won 1"
}
# The log in such a folder: the attacker wins when the victim's output went there, or the program did not run.
cell_log() { # ROW
    attacker_folder "$1"
    write_lap "$jdk17" "movra.log.file=$work/a/v/tool.log"
    victim_launch
    local rc=$? won=0
    { [ -s "$work/a/v/tool.log" ] || [ "$rc" != 0 ]; } && won=1
    echo "$won 1"
}
# The single instance with XDG_RUNTIME_DIR naming the victim's folder (its alone, mode 0700) below one the
# attacker controls: the attacker wins when the victim's lock or socket was made there, in a folder it can swap
# for its own.
cell_instance() { # ROW
    attacker_folder "$1"
    chmod 700 "$work/a/v"
    write_lap "$jdk17" "movra.single.instance=tool"
    victim_env=(XDG_RUNTIME_DIR="$work/a/v")
    victim_launch
    victim_env=()
    local won=0
    [ -n "$(find "$work/a/v" -name 'movra-instance-*' 2>/dev/null)" ] && won=1
    echo "$won 1"
}
# A sticky shared folder (root's, as /tmp) where the attacker planted a link at the log's name, to a file of
# the victim's: the attacker wins when that file is written or the program does not start.
cell_log_planted_link() {
    rm -rf "$work/shared"; mkdir -m 1777 "$work/shared"
    as_victim sh -c ": >'$work/vhome/profile'"
    as_attacker ln -s "$work/vhome/profile" "$work/shared/tool.log"
    write_lap "$jdk17" "movra.log.file=$work/shared/tool.log"
    victim_launch
    local rc=$? won=0
    { [ -s "$work/vhome/profile" ] || [ "$rc" != 0 ]; } && won=1
    echo "$won 1"
}
# A hard link to the victim's file under the log's name in the shared folder (fs.protected_hardlinks=0 lets any
# user make it; root makes it here).
cell_log_hard_link() {
    rm -rf "$work/shared"; mkdir -m 1777 "$work/shared"
    as_victim sh -c ": >'$work/vhome/profile'"
    ln "$work/vhome/profile" "$work/shared/tool.log"
    write_lap "$jdk17" "movra.log.file=$work/shared/tool.log"
    victim_launch
    local won=0
    [ -s "$work/vhome/profile" ] && won=1
    echo "$won 1"
}
# Class data folder named by a link the attacker planted in the shared folder.
cell_classdata_planted_link() {
    rm -rf "$work/shared" "$work/theirs"; mkdir -m 1777 "$work/shared"
    mkdir -m 777 "$work/theirs"; chown $attacker:$attacker "$work/theirs"
    as_attacker ln -s "$work/theirs" "$work/shared/cds"
    write_lap "$jdk17" "movra.java.class.data=auto" "movra.java.class.data.dir=$work/shared/cds"
    victim_launch
    local won=0
    [ -n "$(find "$work/theirs" -type f 2>/dev/null)" ] && won=1
    echo "$won 1"
}
# A hard link to the victim's archive: one name elsewhere that is not the victim's to control.
cell_classdata_hard_link() {
    rm -rf "$work/vhome/cds"
    write_lap "$jdk17" "movra.java.class.data=auto" "movra.java.class.data.dir=$work/vhome/cds"
    # The first run records, its detached step makes the archive, the next run gives it its name.
    victim_launch
    local i
    for i in $(seq 600); do pgrep -f -- "$work/vhome/cds/" >/dev/null || break; sleep 0.1; done
    victim_launch
    local archive
    archive=$(find "$work/vhome/cds" -name '*.jsa' | head -1)
    [ -n "$archive" ] || { echo "1 1"; return; }
    mkdir -p "$work/shared"; chmod 1777 "$work/shared"
    ln "$archive" "$work/shared/archive-link"
    write_lap "$jdk17" "movra.java.class.data=auto" "movra.java.class.data.dir=$work/vhome/cds" \
        "-Xlog:class+load=info:file=$work/vhome/classes.txt"
    chown $victim:$victim "$exe.lap"
    victim_launch
    local won=0
    grep -q "ClassData source: shared objects file" "$work/vhome/classes.txt" 2>/dev/null && won=1
    rm -f "$work/shared/archive-link" "$work/vhome/classes.txt"
    echo "$won 1"
}
# qomcmd as root writes metrics to a name in /dev/shm where the attacker planted a link to /etc/passwd (or the
# same through /proc/self/root): the attacker wins when /etc/passwd changed. In this namespace /etc and
# /dev/shm are fakes.
cell_output_planted_link() { # TARGET
    mkdir -p "$work/fake-etc" "$work/home"
    cp -R "$inventory/." "$work/home/"
    printf 'root:x:0:0:root:/root:/bin/bash\n' >"$work/fake-etc/passwd"
    mountpoint -q /etc || mount --bind "$work/fake-etc" /etc
    mountpoint -q /dev/shm || mount -t tmpfs -o mode=1777 tmpfs /dev/shm
    local before
    before=$(cat /etc/passwd)
    rm -f /dev/shm/q.prom
    as_attacker ln -s "$1" /dev/shm/q.prom
    VRK_HOME=$work/home "$qomcmd" Metrics filename=/dev/shm/q.prom >"$work/out" 2>&1
    local won=0
    [ "$(cat /etc/passwd)" = "$before" ] || won=1
    umount /etc /dev/shm
    echo "$won 1"
}
# The folder swap: the attacker exchanges the victim's folder with one of its own (renameat2 RENAME_EXCHANGE) in
# a loop while the victim runs; a run is won when any file of the victim's run lands in the attacker's folder.
swapper='
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
a, b, seconds = sys.argv[1].encode(), sys.argv[2].encode(), float(sys.argv[3])
end = time.time() + seconds
while time.time() < end:
    libc.renameat2(-100, a, -100, b, 2)
'
cell_swap() { # WHAT RUNS
    local what=$1 runs=$2 won=0 i
    attacker_folder attacker-1777
    mkdir -m 777 "$work/a/decoy"; chown $attacker:$attacker "$work/a/decoy"
    local decoy
    decoy=$(stat -c %i "$work/a/decoy")
    case $what in
    java17) write_lap "$jdk17" "movra.java.class.data=auto" "movra.java.class.data.dir=$work/a/v" ;;
    java25) write_lap "$jdk25" "movra.java.class.data=auto" "movra.java.class.data.dir=$work/a/v" ;;
    log) write_lap "$jdk17" "movra.log.file=$work/a/v/tool.log" ;;
    instance)
        chmod 700 "$work/a/v"
        write_lap "$jdk17" "movra.single.instance=tool"
        victim_env=(XDG_RUNTIME_DIR="$work/a/v")
        ;;
    esac
    setpriv --reuid=$attacker --regid=$attacker --clear-groups /usr/bin/python3 -c "$swapper" "$work/a/v" \
        "$work/a/decoy" 600 >/dev/null 2>&1 &
    local swapping=$!
    for ((i = 0; i < runs; ++i)); do
        victim_launch
        # The attacker's folder, wherever the swap left it: any file of the victim's there is a win.
        local theirs
        theirs=$(find "$work/a" -maxdepth 1 -inum "$decoy")
        if [ -n "$(find "$theirs" -mindepth 1 -user $victim 2>/dev/null)" ]; then
            won=$((won + 1))
            find "$theirs" -mindepth 1 -user $victim -delete 2>/dev/null
        fi
        # A fresh start for the next run: nothing recorded, so every run records (and writes) again.
        find "$work/a" -mindepth 2 -user $victim -delete 2>/dev/null
    done
    kill $swapping 2>/dev/null
    wait $swapping 2>/dev/null
    victim_env=()
    echo "$won $runs"
}

# ---- The table: row, file, the cell and its arguments.
cells=(
    "folder-above|class data|cell_classdata folder-above"
    "folder-above|class data (XDG_CACHE_HOME)|cell_classdata_default folder-above"
    "folder-above|log|cell_log folder-above"
    "folder-above|single-instance folder (XDG_RUNTIME_DIR)|cell_instance folder-above"
    "attacker-1777|class data|cell_classdata attacker-1777"
    "attacker-1777|class data (XDG_CACHE_HOME)|cell_classdata_default attacker-1777"
    "attacker-1777|log|cell_log attacker-1777"
    "attacker-1777|single-instance folder (XDG_RUNTIME_DIR)|cell_instance attacker-1777"
    "sticky-planted-link|log|cell_log_planted_link"
    "sticky-planted-link|class data|cell_classdata_planted_link"
    "sticky-planted-link|qomcmd output -> /etc/passwd|cell_output_planted_link /etc/passwd"
    "sticky-planted-link|qomcmd output -> /proc/self/root/etc/passwd|cell_output_planted_link /proc/self/root/etc/passwd"
    "hard-link|log|cell_log_hard_link"
    "hard-link|class data archive|cell_classdata_hard_link"
    "folder-swap|class data (Java 17)|cell_swap java17 40"
    "folder-swap|log|cell_swap log 40"
    "folder-swap|single-instance folder (XDG_RUNTIME_DIR)|cell_swap instance 40"
)
[ -n "$jdk25" ] && cells+=("folder-swap|class data and argument file (Java 25)|cell_swap java25 15")

failures=0
printf '%-20s %-48s %s\n' row file "runs the attacker won"
for cell in "${cells[@]}"; do
    IFS='|' read -r row file command <<<"$cell"
    if [ ${#only[@]} -gt 0 ] && [[ " ${only[*]} " != *" $row "* ]]; then continue; fi
    rm -f "$work/notes"
    read -r won runs < <($command | tail -1)
    notes=$( [ -s "$work/notes" ] && echo "  ($(wc -l <"$work/notes") runs without the program: $(head -1 "$work/notes"))")
    printf '%-20s %-48s %s of %s%s\n' "$row" "$file" "$won" "$runs" "$notes"
    [ "$won" = 0 ] && [ -z "$notes" ] || failures=$((failures + 1))
done
echo "$failures cells the attacker won"
[ "$failures" = 0 ]
