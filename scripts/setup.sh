#!/bin/bash
# Installs the Debian packages that the build, the tests and the demo need, when any is missing.
# Idempotent: prints nothing and asks no package server when everything is there.
set -euo pipefail

packages=(
    cmake ninja-build g++ make git
    mingw-w64 wine wine64 locales
    openjdk-17-jdk-headless
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev
    libsodium-dev libgcrypt-mingw-w64-dev libgpg-error-mingw-w64-dev
    clang libclang-rt-14-dev
    osslsigncode libcommons-lang3-java
    python3 python3-jsonschema mandoc
)
missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The packer's JavaScript libraries, by name from the npm registry, as its lock file fixes them.
packer=$(dirname "$0")/../packer
if [ ! -f "$packer/node_modules/.package-lock.json" ] || [ "$packer/package-lock.json" -nt "$packer/node_modules/.package-lock.json" ]; then
    echo "Installing the packer's libraries"
    (cd "$packer" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
