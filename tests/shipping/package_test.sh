#!/bin/bash
# The release package CPack makes from this build: the licence and the notices at its top, the example READMEs
# with the package's paths, and on Windows the LGPL DLLs beside vrk.dll, which imports them, and the project's
# version in every program and library.
#
# usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION [WINE_RUN VERSIONINFO]
set -u
build=$1 source=$2 version=$3 wine_run=${4:-} versioninfo=${5:-}
work=$(mktemp -d /tmp/movra-package-XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -B "$work/packages" >"$work/cpack.txt" 2>&1) || fail "cpack failed: $(cat "$work/cpack.txt")"
if [ -n "$wine_run" ]; then
    top=$work/movra-$version-windows-x64
    (cd "$work" && unzip -q "packages/movra-$version-windows-x64.zip") || fail "no zip"
else
    top=$work/movra-$version-linux-x64
    tar xzf "$work/packages/movra-$version-linux-x64.tar.gz" -C "$work" || fail "no tar.gz"
fi

cmp -s "$top/LICENSE" "$source/LICENSE" || fail "the package's LICENSE is not the repository's"
cmp -s "$top/THIRD-PARTY-NOTICES" "$build/THIRD-PARTY-NOTICES" || fail "the package's notices are not those of the build"
grep -q "Apache License" "$top/LICENSE" && grep -q "Version 2.0, January 2004" "$top/LICENSE" || fail "LICENSE is not Apache-2.0"

# The READMEs of the examples name the package's paths, and their links lead to files of the package.
for readme in devices/README.md examples/service/README.md; do
    [ -f "$top/$readme" ] || fail "no $readme"
    ! grep -n -E 'examples/devices|<build>' "$top/$readme" || fail "$readme names a repository path"
    for link in $(grep -o -E '\]\([^)#]+' "$top/$readme" | sed 's/^](//'); do
        [ -e "$(dirname "$top/$readme")/$link" ] || fail "$readme links to $link, which is not in the package"
    done
done
for link in $(grep -o -E '\]\(\.\./examples/[^)#]+' "$top"/docs/*.md | sed 's/.*](//'); do
    [ -e "$top/docs/$link" ] || fail "a document links to $link, which is not in the package"
done

[ -n "$wine_run" ] || exit 0
win() { printf 'Z:%s' "$1" | tr / '\\'; }
for dll in libgcrypt-20.dll libgpg-error-0.dll; do
    [ -f "$top/$dll" ] || fail "no $dll beside vrk.dll"
done
imports=$(x86_64-w64-mingw32-objdump -p "$top/vrk.dll" | sed -n 's/^\s*DLL Name: //p')
grep -qxF libgcrypt-20.dll <<<"$imports" || fail "vrk.dll does not import libgcrypt-20.dll: $imports"
# The licence and the source of the two DLLs, in the notices beside them.
for text in "libgcrypt-20.dll" "libgpg-error-0.dll" "Debian source package libgcrypt20 " \
    "Debian source package libgpg-error " "GNU LESSER GENERAL PUBLIC LICENSE" "Version 2.1, February 1999"; do
    grep -qF "$text" "$top/THIRD-PARTY-NOTICES" || fail "the notices lack '$text'"
done
# Every program and library of the package, the sample's and the LGPL DLLs included, has a version resource;
# the project's own carry the project's version.
for file in $(cd "$top" && find . -name '*.exe' -o -name '*.dll' | sed 's|^\./||' | sort); do
    "$wine_run" "$versioninfo" "$(win "$top/$file")" 2>/dev/null | tr -d '\r' >"$work/info.txt"
    grep -q '^fixed.FileVersion=' "$work/info.txt" || fail "$file has no version resource"
    case $file in libgcrypt-20.dll | libgpg-error-0.dll) continue ;; esac
    lines="fixed.FileVersion=$version.0 fixed.ProductVersion=$version.0 FileVersion=$version.0"
    lines+=" ProductVersion=$version.0 ProductName=Movra"
    # The launchers' own resource names the launcher; the other programs' name each its file.
    case $file in Movra* | sample/*) ;; *) lines+=" OriginalFilename=$file" ;; esac
    for line in $lines; do
        grep -qxF "$line" "$work/info.txt" || fail "$file: no '$line' in $(cat "$work/info.txt")"
    done
    grep -q '^FileDescription=Movra .' "$work/info.txt" || fail "$file: no description"
done
exit 0
