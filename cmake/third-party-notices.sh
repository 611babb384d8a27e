#!/bin/bash
# Writes the third-party notices to OUT: every component the shipped files contain or load, its version, its
# licence and the licence's full text, taken from the installed packages themselves (Debian's
# /usr/share/doc/*/copyright and /usr/share/common-licenses, the npm packages' own LICENSE files). The build
# runs it (build/<preset>/THIRD-PARTY-NOTICES), and the package carries what it wrote: the versions are those
# the build used.
#
# Lines the notices check (tests/shipping) reads: "Linked as:" (file names of the component as programs link
# or load it), "Debian packages:" (name=version, each the binary package the build takes it from) and
# "Licence:", each entry followed by its licence's text.
#
# usage: third-party-notices.sh OUT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: third-party-notices.sh OUT}

debian_version() { dpkg-query -W -f='${Version}' "$1"; }
debian_source() { dpkg-query -W -f='${source:Package} ${source:Version}' "$1"; }
npm_version() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["packages"]["node_modules/"+sys.argv[2]]["version"])' "$1" "$2"; }
rule() { printf '%s\n' "================================================================================"; }
text_of() { printf -- '----- %s -----\n\n' "${1#"$root/"}"; sed 's/[[:space:]]*$//' "$1"; printf '\n'; }

# entry NAME VERSION LICENCE USED_IN LINKED_AS "PACKAGE..." SOURCE TEXT_FILE...
entry() {
    local name=$1 version=$2 licence=$3 used=$4 linked=$5 packages=$6 source=$7
    shift 7
    rule
    printf '%s %s\n' "$name" "$version"
    rule
    printf 'Licence: %s\n' "$licence"
    printf 'Used in: %s\n' "$used"
    [ -z "$linked" ] || printf 'Linked as: %s\n' "$linked"
    if [ -n "$packages" ]; then
        printf 'Debian packages:'
        for p in $packages; do printf ' %s=%s' "$p" "$(debian_version "$p")"; done
        printf '\n'
    fi
    printf 'Source: %s\n\n' "$source"
    for file in "$@"; do text_of "$file"; done
}

# The Debian source package a binary package is built from, and where its source is.
debian_source_text() {
    local name version
    read -r name version <<<"$(debian_source "$1")"
    printf 'Debian source package %s %s ("apt-get source %s=%s"; https://snapshot.debian.org/package/%s/%s/)' \
        "$name" "$version" "$name" "$version" "$name" "$version"
}

packer_lock=$root/packer/package-lock.json
third_party_lock=$root/third_party/package-lock.json
upstream() { dpkg-query -W -f='${Version}' "$1" | sed 's/^[0-9]*://; s/[-+~].*//; s/-[^-]*$//'; }
{
    cat <<TEXT
THIRD-PARTY NOTICES

Movra itself is under the Apache License 2.0 (LICENSE). Its programs contain or load the components below, each
under its own licence, whose full text follows its entry. "Linked as" names the files through which a program
contains or loads the component; a program loads a DLL or shared object named there at run time, and contains
the archives and start-up files named there.

The Windows package ships libgcrypt-20.dll and libgpg-error-0.dll beside vrk.dll as separate DLLs: they are
under the GNU Lesser General Public License 2.1 or later, and vrk.dll and vrkgrant.exe load them at run time,
so they can be replaced by other builds of the same libraries. Their source, and the source of every Debian
package named below, is Debian's source package of the version given ("apt-get source NAME=VERSION", or
https://snapshot.debian.org/package/NAME/VERSION/).

TEXT
    entry simdjson "$(npm_version "$third_party_lock" @nozbe/simdjson)" Apache-2.0 \
        "vrk.dll, libvrk.so (compiled in from simdjson's single-file release)" libsimdjson.a "" \
        "the npm package @nozbe/simdjson $(npm_version "$third_party_lock" @nozbe/simdjson) (https://github.com/simdjson/simdjson)" \
        "$root/third_party/node_modules/@nozbe/simdjson/LICENSE"
    entry nlohmann-json "$(upstream nlohmann-json3-dev)" MIT \
        "vrk.dll, libvrk.so, qomcmd, vrkgrant (header-only: compiled in)" "" nlohmann-json3-dev \
        "$(debian_source_text nlohmann-json3-dev)" /usr/share/doc/nlohmann-json3-dev/copyright
    entry libsodium "$(upstream libsodium23)" ISC \
        "libvrk.so and vrkgrant on Linux load it; it is not in the package (Debian's libsodium23)" \
        "libsodium.so.23 libsodium.so" "libsodium-dev libsodium23" "$(debian_source_text libsodium23)" \
        /usr/share/doc/libsodium23/copyright
    entry libgcrypt "$(upstream libgcrypt-mingw-w64-dev)" LGPL-2.1-or-later \
        "vrk.dll and vrkgrant.exe load it; shipped as libgcrypt-20.dll" "libgcrypt-20.dll libgcrypt.dll.a" \
        libgcrypt-mingw-w64-dev "$(debian_source_text libgcrypt-mingw-w64-dev)" \
        /usr/share/doc/libgcrypt-mingw-w64-dev/copyright /usr/share/common-licenses/LGPL-2.1
    entry libgpg-error "$(upstream libgpg-error-mingw-w64-dev)" LGPL-2.1-or-later \
        "libgcrypt-20.dll, vrk.dll and vrkgrant.exe load it; shipped as libgpg-error-0.dll" \
        "libgpg-error-0.dll libgpg-error.dll.a" libgpg-error-mingw-w64-dev \
        "$(debian_source_text libgpg-error-mingw-w64-dev)" /usr/share/doc/libgpg-error-mingw-w64-dev/copyright \
        /usr/share/common-licenses/LGPL-2.1
    entry "GCC runtime libraries (libstdc++, libgcc)" "$(upstream libstdc++-12-dev)" \
        "GPL-3.0-or-later WITH GCC-exception-3.1" \
        "every program and library of both packages (linked in statically: mingw-w64's GCC for Windows, Debian's GCC 12 for Linux)" \
        "libstdc++.a libgcc.a libgcc_eh.a libssp.a libssp_nonshared.a crtbegin.o crtend.o crtbeginS.o crtendS.o" \
        "g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libstdc++-12-dev libgcc-12-dev" \
        "$(debian_source_text gcc-mingw-w64-x86-64-posix); $(debian_source_text libstdc++-12-dev)" \
        /usr/share/doc/gcc-12-base/copyright /usr/share/common-licenses/GPL-3
    entry "mingw-w64 runtime (C runtime start-up and support code, winpthreads)" \
        "$(upstream mingw-w64-x86-64-dev)" "ZPL-2.1, with parts in the public domain and under the permissive licences listed" \
        "every Windows program and vrk.dll (linked in statically)" \
        "libmingw32.a libmingwex.a libmoldname.a libmsvcrt.a libwinpthread.a crt2.o dllcrt2.o" \
        mingw-w64-x86-64-dev "$(debian_source_text mingw-w64-x86-64-dev)" \
        /usr/share/doc/mingw-w64-x86-64-dev/copyright
    entry "GNU C Library" "$(upstream libc6)" "LGPL-2.1-or-later, with the exceptions listed" \
        "every Linux program and libvrk.so load the system's (libc.so.6) and contain its start-up files; it is not in the package" \
        "libc.so.6 libm.so.6 ld-linux-x86-64.so.2 libc_nonshared.a crt1.o Scrt1.o crti.o crtn.o" "libc6 libc6-dev" \
        "$(debian_source_text libc6)" /usr/share/doc/libc6/copyright
    for module in resedit pe-library yazl buffer-crc32; do
        version=$(npm_version "$packer_lock" "$module")
        entry "$module" "$version" MIT "the packer (packer/node_modules/$module)" "" "" \
            "the npm package $module $version" "$root/packer/node_modules/$module/LICENSE"
    done
} >"$out"
