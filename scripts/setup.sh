#!/bin/bash
# Installs the Debian packages that the build, the tests and the demo need, when any is missing.
# Idempotent: prints nothing and asks no package server when everything is there.
set -euo pipefail

packages=(
    cmake ninja-build g++ make git
    mingw-w64 wine wine64
    openjdk-17-jdk-headless
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
