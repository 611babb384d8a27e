# The shared start of the launcher's Linux end-to-end cases (sourced): a folder of the case's own, the real
# launcher copied into it as app/Tool beside the .lap the case writes, and the helpers every case uses.
# Before sourcing, the script sets case_name, launcher and work_prefix; it may define fail_details (more to
# print when a case fails) and before_run (a step before each run).
#
# Sets: work, exe, lap, out, err, rc. Defines: fail, skip, run, java25_home, require_java25.
work=$(mktemp -d "/tmp/movra-$work_prefix-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app"
exe=$work/app/Tool
cp "$launcher" "$exe"
lap=$exe.lap
out=$work/out
err=$work/err
rc=0

declare -F fail_details >/dev/null || fail_details() { :; }
declare -F before_run >/dev/null || before_run() { :; }
fail() {
    echo "FAIL ($case_name): $*" >&2
    echo "--- .lap" >&2; cat "$lap" >&2
    fail_details >&2
    echo "--- stdout" >&2; cat "$out" >&2 2>/dev/null
    echo "--- stderr" >&2; cat "$err" >&2 2>/dev/null
    exit 1
}
# A case whose requirement this machine lacks ends here, saying why; ctest counts it as skipped (77).
skip() {
    echo "SKIP ($case_name): $*"
    exit 77
}
run() {
    before_run
    "$exe" "$@" >"$out" 2>"$err"
    rc=$?
}
# The home of a Java 25 or later installed beside the build's VM; status 1 when there is none.
java25_home() {
    local release major
    for release in /usr/lib/jvm/*/release; do
        major=$(sed -n 's/^JAVA_VERSION="\([0-9]*\).*/\1/p' "$release")
        if [ -n "$major" ] && [ "$major" -ge 25 ]; then dirname "$release"; return 0; fi
    done
    return 1
}
# Sets java25 to that home; a case that cannot run without one is skipped.
require_java25() {
    java25=$(java25_home) || skip "no Java 25 or later under /usr/lib/jvm"
}
