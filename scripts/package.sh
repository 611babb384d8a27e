#!/bin/bash
# Builds the release packages: movra-<version>-windows-x64.zip and movra-<version>-linux-x64.tar.gz, in
# build/packages/. Sets up the machine first, as the other two commands do.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
for preset in package-linux package-windows; do
    echo "== package $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)"
    cpack --preset "$preset" -B "$PWD/build/packages" >/dev/null
done
# Each package carries the licence and the third-party notices at its top.
for package in build/packages/movra-*-windows-x64.zip build/packages/movra-*-linux-x64.tar.gz; do
    case $package in
    *.zip) listing=$(unzip -Z1 "$package") ;;
    *) listing=$(tar tzf "$package") ;;
    esac
    for file in LICENSE THIRD-PARTY-NOTICES; do
        grep -qE "^movra-[^/]+/$file\$" <<<"$listing" || { echo "$package lacks $file" >&2; exit 1; }
    done
done
ls -l build/packages/movra-*.zip build/packages/movra-*.tar.gz
