#!/bin/bash
# Runs the README's commands the way a newcomer would: in a fresh Debian 12 root made here with debootstrap
# (nothing installed but what its minimal variant gives), from a clean clone of a commit, as root in /root.
# The root gets this machine's apt and npm settings, so it reaches the same package servers, and a private
# mount namespace with its own /proc and a small /dev of its own. Debian 12 has no Java 25: a Java 25 or later
# under this machine's /usr/lib/jvm is lent to the root read-only, so the cases that need one run.
#
# usage: scripts/fresh-check.sh [--keep] [COMMIT [COMMAND...]]
#   COMMIT   what to clone (default HEAD; uncommitted changes are not part of the check)
#   COMMAND  what to run in the clone, one argument each (default: "bash scripts/demo.sh" "bash scripts/test.sh")
#   --keep   leave the root in place afterwards (its folder is printed)
# Needs root (debootstrap, mounts). Prints the time each step took; exits non-zero when the root cannot be made
# or a command fails, saying which.
set -euo pipefail
keep=false
if [ "${1:-}" = --keep ]; then keep=true; shift; fi
commit=${1:-HEAD}
shift || true
commands=("$@")
[ ${#commands[@]} -gt 0 ] || commands=("bash scripts/demo.sh" "bash scripts/test.sh")
repo=$(cd "$(dirname "$0")/.." && pwd)

say() { echo "== fresh root: $*"; }
cannot() { echo "== fresh root: cannot make the fresh root: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || cannot "this check needs root (debootstrap, chroot and mounts)"
commit=$(git -C "$repo" rev-parse --verify "$commit^{commit}") || cannot "no commit $1 in $repo"

if ! command -v debootstrap >/dev/null; then
    say "installing debootstrap"
    export DEBIAN_FRONTEND=noninteractive
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends debootstrap >/dev/null; } ||
        cannot "debootstrap could not be installed"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/movra-fresh-XXXXXX")
fresh=$dir/root
cleanup() {
    # The mounts live in the namespace of the run, gone with it: only the files are left to remove.
    if $keep; then say "kept in $fresh"; else rm -rf --one-file-system "$dir"; fi
}
trap cleanup EXIT
elapsed() { echo "$(($(date +%s) - $1)) s"; }

# The mirror this machine's apt uses for Debian itself.
mirror=$(sed -n 's/^URIs:[[:space:]]*//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
start=$(date +%s)
say "debootstrap --variant=minbase bookworm from $mirror"
debootstrap --variant=minbase bookworm "$fresh" "$mirror" >"$dir/debootstrap.log" 2>&1 ||
    cannot "debootstrap failed ($dir/debootstrap.log ends with: $(tail -3 "$dir/debootstrap.log" | tr '\n' ' '))"
say "made in $(elapsed "$start")"

# This machine's apt settings: its sources (in place of the one debootstrap wrote) and its configuration.
if compgen -G "/etc/apt/sources.list.d/*" >/dev/null; then
    rm -f "$fresh/etc/apt/sources.list"
    cp -a /etc/apt/sources.list.d/. "$fresh/etc/apt/sources.list.d/"
fi
[ ! -s /etc/apt/sources.list ] || cp -a /etc/apt/sources.list "$fresh/etc/apt/"
cp -a /etc/apt/apt.conf.d/. "$fresh/etc/apt/apt.conf.d/"
for keys in /etc/apt/trusted.gpg.d /etc/apt/keyrings; do
    [ ! -d "$keys" ] || cp -a "$keys/." "$fresh$keys/"
done
# Its npm settings, the certificate file they name, and the local certificate authorities, which the root's
# ca-certificates takes in when setup installs it.
for file in /root/.npmrc /etc/npmrc /usr/etc/npmrc; do
    [ ! -f "$file" ] || install -D -m 0600 "$file" "$fresh$file"
done
for cafile in $(sed -n 's/^cafile[[:space:]]*=[[:space:]]*//p' /root/.npmrc /etc/npmrc 2>/dev/null); do
    [ ! -f "$cafile" ] || install -D -m 0644 "$cafile" "$fresh$cafile"
done
[ ! -d /usr/local/share/ca-certificates ] || cp -a /usr/local/share/ca-certificates/. "$fresh/usr/local/share/ca-certificates/"
cp /etc/resolv.conf "$fresh/etc/resolv.conf" 2>/dev/null || true

# A clean clone of the commit, where a newcomer as root would put it: in /root (mode 0700).
git clone -q --no-hardlinks "$repo" "$fresh/root/movra"
git -C "$fresh/root/movra" checkout -q --detach "$commit"
say "commit $(git -C "$repo" log -1 --format='%h %s' "$commit")"

# Every Java 25 or later of this machine, lent under the same name.
java_homes=()
for release in /usr/lib/jvm/*/release; do
    home=$(dirname "$release")
    [ ! -L "$home" ] || continue
    major=$(sed -n 's/^JAVA_VERSION="\([0-9]*\).*/\1/p' "$release")
    [ -z "$major" ] || [ "$major" -lt 25 ] || java_homes+=("$home")
done
[ ${#java_homes[@]} -eq 0 ] && say "no Java 25 or later under /usr/lib/jvm to lend: its cases will be skipped"
[ ${#java_homes[@]} -eq 0 ] || say "lent read-only: ${java_homes[*]}"

# Inside a private mount and process namespace: the root's own /proc, /sys read-only, a /dev with the usual
# few devices and its own pseudo-terminals and /dev/shm, the Java homes; then each command in turn, timed.
# Each step of the set-up must work; the first that fails ends it, named.
must() { "$@" || { echo "== fresh root: failed: $*" >&2; exit 1; }; }
mounts() {
    local fresh=$1
    shift
    must mount --make-rprivate /
    # The root is a mount of its own, as a machine's root is (a namespace made inside needs one).
    must mount --bind "$fresh" "$fresh"
    must mount -t proc proc "$fresh/proc"
    must mount -t sysfs -o ro sysfs "$fresh/sys"
    must mount -t tmpfs -o mode=755,size=16m devices "$fresh/dev"
    local device
    for device in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
        IFS=: read -r name major minor <<<"$device"
        must mknod -m 666 "$fresh/dev/$name" c "$major" "$minor"
    done
    must mkdir "$fresh/dev/pts" "$fresh/dev/shm"
    must mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$fresh/dev/pts"
    must ln -s pts/ptmx "$fresh/dev/ptmx"
    must mount -t tmpfs -o mode=1777 shm "$fresh/dev/shm"
    must ln -s /proc/self/fd "$fresh/dev/fd"
    must ln -s /proc/self/fd/0 "$fresh/dev/stdin"
    must ln -s /proc/self/fd/1 "$fresh/dev/stdout"
    must ln -s /proc/self/fd/2 "$fresh/dev/stderr"
    local home
    for home in "$@"; do
        must mkdir -p "$fresh$home"
        must mount --bind "$home" "$fresh$home"
        must mount -o remount,bind,ro "$fresh$home"
    done
}
# Every path of the root but the clone's, the temporary folders' and those of other file systems.
files() {
    (cd "$1" && find . -xdev \( -path ./root/movra -o -path ./tmp -o -path ./var/tmp \) -prune -o -print) |
        sed 's|^\.||' | sort
}
inside() {
    local fresh=$1 count=$2
    shift 2
    (mounts "$fresh" "${@:1:count}") || { echo "== fresh root: cannot make the fresh root: its mounts failed" >&2; return 125; }
    shift "$count"
    local command start rc first=true new
    for command in "$@"; do
        echo "== fresh root: $command"
        files "$fresh" >"$fresh.before"
        start=$(date +%s)
        rc=0
        chroot "$fresh" /usr/bin/env -i HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            bash -c 'cd /root/movra && '"$command" </dev/null || rc=$?
        echo "== fresh root: $command exited $rc after $(($(date +%s) - start)) s"
        [ "$rc" -eq 0 ] || return "$rc"
        # What the command left outside the clone and the temporary folders. The first command sets the
        # machine up; after it, the home must stay as it was.
        new=$(files "$fresh" | comm -13 "$fresh.before" -)
        [ -z "$new" ] || echo "== fresh root: new after $command: $(head -20 <<<"$new" | tr '\n' ' ')"
        if ! $first && grep -q '^/root/' <<<"$new"; then
            echo "== fresh root: $command left files in the home" >&2
            return 1
        fi
        first=false
    done
}
start=$(date +%s)
rc=0
unshare --mount --pid --fork --propagation private \
    bash -c "$(declare -f must mounts files inside); inside \"\$@\"" inside "$fresh" "${#java_homes[@]}" "${java_homes[@]}" \
    "${commands[@]}" || rc=$?
say "commands took $(elapsed "$start") in all"
[ "$rc" -eq 0 ] || { echo "== fresh root: a command failed (exit $rc)" >&2; exit "$rc"; }
say "passed"
