#!/bin/bash
# The notices check over the shipped programs of this build and the notices it wrote, then over copies of the
# notices that lack one library's names or one licence's text, which it must refuse naming that library.
#
# usage: notices_test.sh NOTICES BUILD_DIR SOURCE_DIR SHIPPED_FILE...
set -u
notices=$1 build=$2 source=$3
shift 3
check=$(dirname "$0")/notices_check.py
system_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
work=$(mktemp -d /tmp/movra-notices-XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

python3 "$check" "$notices" "$build" "$source" "$system_dlls" "$@" || fail "the notices miss what is shown above"

# Without the entry's names, the library it covers must be reported.
case $(head -c 2 "$1") in
MZ) library=libgcrypt-20.dll ;;
*) library=libsodium.so.23 ;;
esac
sed "/^Linked as:.* $library/d" "$notices" >"$work/notices"
python3 "$check" "$work/notices" "$build" "$source" "$system_dlls" "$@" >"$work/out.txt" && fail "no fault found without $library"
grep -q "loads $library, which THIRD-PARTY-NOTICES does not name" "$work/out.txt" || fail "$(cat "$work/out.txt")"
# Nor may a statically linked runtime go unnamed: drop the GCC runtime's Debian packages and its names.
sed '/^Linked as: libstdc++.a/d; /^Debian packages: g++-mingw-w64/d' "$notices" >"$work/notices"
python3 "$check" "$work/notices" "$build" "$source" "$system_dlls" "$@" >"$work/out.txt" && fail "no fault without libstdc++"
grep -q "links .*/libstdc++.a" "$work/out.txt" || fail "$(cat "$work/out.txt")"
# Nor a component without its licence's text: drop libsodium's copyright file from its entry.
sed '/^----- .*libsodium23\/copyright -----$/,/^=\{80\}$/{/^=\{80\}$/!d}' "$notices" >"$work/notices"
cmp -s "$work/notices" "$notices" && fail "the notices hold no libsodium copyright text to drop"
python3 "$check" "$work/notices" "$build" "$source" "$system_dlls" "$@" >"$work/out.txt" && fail "no fault without a licence text"
grep -q "gives no licence or no licence text for libsodium " "$work/out.txt" || fail "$(cat "$work/out.txt")"
exit 0
