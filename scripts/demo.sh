#!/bin/bash
# Sets up the machine, builds the Linux programs and runs the main job: the sample Java program started through
# the launcher, then qomcmd on the sample devices.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
bash examples/run.sh build/release
