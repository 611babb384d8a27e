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
ls -l build/packages/movra-*.zip build/packages/movra-*.tar.gz
