#!/bin/bash
# FinishTrace of traces larger than the result record (256 KiB): the file holds each trace whole, on a single
# device and on every member of a turbo device, and a trace whose file cannot be made is not ended (a second
# FinishTrace still hands it over whole). The traces are recorded in the inventory before the runs.
#
# usage: large-trace.sh PROGRAM [EMULATOR]
set -u

. "$(dirname "$0")/preamble.sh" large-trace "$@"

# Fresh folders whose inventory has a running trace of lines lines on each device named.
prepare() {
    local lines=$1
    shift
    rm -rf "$scratch/home" "$scratch/work" "$scratch/traces"
    mkdir -p "$scratch/work" "$scratch/traces"
    cp -R "$inventory" "$scratch/home"
    python3 - "$scratch/home/vrkinventory.json" "$scratch/traces" "$lines" "$@" <<'PY' || fail "cannot prepare"
import json, os, sys
path, traces, lines, references = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
with open(path, encoding="utf-8") as source:
    document = json.load(source)
for device in document["devices"]:
    reference = f"{device['opsName']}:{device['deviceName']}"
    if reference in references:
        trace = "".join(f"SetSerial {reference} Success {i:06d}\n" for i in range(lines))
        device["tracing"] = True
        device["trace"] = trace
        with open(os.path.join(traces, reference.replace(":", "_")), "w", encoding="utf-8", newline="") as out:
            out.write(trace)
with open(path, "w", encoding="utf-8", newline="") as target:
    json.dump(document, target, indent=2)
PY
}

rule=------------------------------------

# The file the traces of the references should give, one section each.
expected_file() {
    local reference
    for reference in "$@"; do
        printf '%s\n\t%s\n%s\n' "$rule" "$reference" "$rule"
        cat "$scratch/traces/${reference/:/_}"
        printf '\n\n'
    done
}

still_tracing() {
    python3 - "$scratch/home/vrkinventory.json" "$1" <<'PY'
import json, sys
with open(sys.argv[1], encoding="utf-8") as source:
    document = json.load(source)
device = next(d for d in document["devices"] if f"{d['opsName']}:{d['deviceName']}" == sys.argv[2])
sys.exit(0 if device.get("tracing") else 1)
PY
}

# A single device's trace of about 330 KB.
prepare 7500 gen4sas:drive0
size=$(wc -c <"$scratch/traces/gen4sas_drive0")
[ "$size" -gt 262144 ] || fail "the trace is only $size bytes"
run FinishTrace target=gen4sas:drive0 filename=missing/trace.txt
status=$?
[ "$status" = 1 ] || fail "unwritable file: exit $status"
grep -q "ERROR cannot create Finish Trace file 'missing/trace.txt'" "$scratch/out.txt" ||
    fail "unwritable file: no message: $(cat "$scratch/out.txt")"
still_tracing gen4sas:drive0 || fail "unwritable file: the trace was ended"
run FinishTrace target=gen4sas:drive0 filename=trace.txt
status=$?
[ "$status" = 0 ] || fail "single device: exit $status: $(cat "$scratch/out.txt")"
expected_file gen4sas:drive0 >"$scratch/expected.txt"
if ! cmp -s "$scratch/expected.txt" "$scratch/work/trace.txt"; then
    fail "single device: the file has $(wc -c <"$scratch/work/trace.txt" 2>/dev/null || echo no) bytes," \
        "the trace gives $(wc -c <"$scratch/expected.txt")"
fi
still_tracing gen4sas:drive0 && fail "single device: the trace was not ended"
run FinishTrace target=gen4sas:drive0 filename=again.txt
grep -q "TraceNotStarted" "$scratch/out.txt" || fail "second FinishTrace: $(cat "$scratch/out.txt")"

# Both members of a turbo device with large traces: each section whole.
prepare 8000 gen4sas:drive0 gen4sas:drive1
run FinishTrace target=turbo:t0 filename=missing/turbo.txt
status=$?
[ "$status" = 1 ] || fail "turbo, unwritable file: exit $status"
still_tracing gen4sas:drive0 || fail "turbo, unwritable file: drive0's trace was ended"
still_tracing gen4sas:drive1 || fail "turbo, unwritable file: drive1's trace was ended"
run FinishTrace target=turbo:t0 filename=turbo.txt
status=$?
[ "$status" = 0 ] || fail "turbo: exit $status: $(cat "$scratch/out.txt")"
expected_file gen4sas:drive0 gen4sas:drive1 >"$scratch/expected.txt"
if ! cmp -s "$scratch/expected.txt" "$scratch/work/turbo.txt"; then
    fail "turbo: the file has $(wc -c <"$scratch/work/turbo.txt" 2>/dev/null || echo no) bytes," \
        "the traces give $(wc -c <"$scratch/expected.txt")"
fi
still_tracing gen4sas:drive0 && fail "turbo: drive0's trace was not ended"
still_tracing gen4sas:drive1 && fail "turbo: drive1's trace was not ended"

# A name written in place (standard output; Linux only) gets each member's section once, whole.
if [ -z "$emulator" ]; then
    prepare 8000 gen4sas:drive0 gen4sas:drive1
    run FinishTrace target=turbo:t0 filename=/dev/stdout
    status=$?
    [ "$status" = 0 ] || fail "turbo to standard output: exit $status"
    for member in drive0 drive1; do
        headings=$(grep -c "^	gen4sas:$member\$" "$scratch/out.txt")
        lines=$(grep -c "^SetSerial gen4sas:$member Success " "$scratch/out.txt")
        [ "$headings" = 1 ] && [ "$lines" = 8000 ] ||
            fail "turbo to standard output: $member has $headings sections and $lines lines"
    done
fi

# No new file is left beside the outputs.
leftovers=$(find "$scratch/work" -name '*.new-*')
[ -z "$leftovers" ] || fail "left behind: $leftovers"

echo "$failures failures (large traces)"
[ "$failures" -eq 0 ]
