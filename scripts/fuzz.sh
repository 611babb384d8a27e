#!/bin/bash
# Builds the libFuzzer targets (the fuzz preset: clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each for a few seconds from its seed corpus in fuzz/corpus/<target>/, after replaying the inputs of earlier
# findings in fuzz/regressions/<target>/. A finding fails the script and leaves its input in the printed path.
#
# usage: scripts/fuzz.sh [TARGET ...]      (default: every target the build defines)
#   FUZZ_SECONDS=300 scripts/fuzz.sh       a longer run by hand (default 5 seconds per target)
#   FUZZ_JOBS=4                            build jobs (default 4)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${FUZZ_SECONDS:-5}
jobs=${FUZZ_JOBS:-4}

cmake --preset fuzz >/dev/null || exit 1
if [ $# -gt 0 ]; then
    targets=("$@")
else
    mapfile -t targets < <(cmake --build build/fuzz --target help 2>/dev/null | sed -n 's/^\(fuzz_[a-z_]*\): .*/\1/p' | sort -u)
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz: no fuzz targets are defined yet"
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/movra-fuzz.XXXXXX")
if ! cmake --build build/fuzz -j "$jobs" --target "${targets[@]}" >"$work/build.log" 2>&1; then
    tail -40 "$work/build.log"
    echo "fuzz: the fuzz build failed (log $work/build.log)"
    exit 1
fi
passed=0
failed=0
for target in "${targets[@]}"; do
    program=$root/build/fuzz/bin/$target
    seeds=$root/fuzz/corpus/$target
    regressions=$root/fuzz/regressions/$target
    corpus=$work/$target/corpus
    artifacts=$work/$target/artifacts/
    mkdir -p "$corpus" "$artifacts"
    options=(-close_fd_mask=1 -artifact_prefix="$artifacts" -timeout=10 -rss_limit_mb=4096)
    [ -f "$root/fuzz/$target.dict" ] && options+=(-dict="$root/fuzz/$target.dict")

    status=0
    if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
        "$program" "${options[@]}" "$regressions"/* >"$work/$target/replay.log" 2>&1 || status=1
    fi
    if [ $status -eq 0 ]; then
        inputs=("$corpus")
        [ -d "$seeds" ] && inputs+=("$seeds")
        "$program" "${options[@]}" -max_total_time="$seconds" "${inputs[@]}" >"$work/$target/run.log" 2>&1 ||
            status=1
    fi
    if [ $status -eq 0 ]; then
        runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$work/$target/run.log")
        echo "fuzz $target: no findings in ${runs:-?} runs (${seconds} s)"
        passed=$((passed + 1))
    else
        log=$work/$target/run.log
        [ -s "$work/$target/replay.log" ] && grep -q 'ERROR\|finding\|deadly' "$work/$target/replay.log" &&
            log=$work/$target/replay.log
        echo "fuzz $target: FINDING; log $log, input in $artifacts"
        grep -E 'ERROR|finding:|SUMMARY|Test unit written' "$log" | head -20
        failed=$((failed + 1))
    fi
done
[ $failed -eq 0 ] && rm -rf "$work"
echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
