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
    osslsigncode libcommons-lang3-java wixl msitools
    python3 python3-jsonschema mandoc
    prometheus prometheus-node-exporter
    strace zip unzip curl openssl ca-certificates fontconfig
)
missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
# Node.js and npm for the npm steps below: Debian's (Node 18) unless a node and an npm are on the path already
# (another distribution of Node, whose npm comes with it).
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    # The system's font cache is made here, with the fonts just installed: otherwise the first program that
    # reads fonts as root (Wine, in the tests) writes it under /var/cache during a test run.
    ! command -v fc-cache >/dev/null || $sudo fc-cache -s >/dev/null 2>&1 || true
fi

# From the npm registry, by name, as each lock file fixes them: the packer's JavaScript libraries, and the
# C++ sources the build compiles in (third_party).
for folder in packer third_party; do
    dir=$(dirname "$0")/../$folder
    if [ ! -f "$dir/node_modules/.package-lock.json" ] || [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
        echo "Installing the npm packages of $folder"
        (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    fi
done
