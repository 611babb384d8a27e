#!/bin/bash
# qomcmd Metrics into a real node_exporter: the textfile collector reads the folder that
# "qomcmd Metrics filename=..." fills, and its /metrics on 127.0.0.1 (a free port) shows the device metrics.
# The exporter is stopped at the end, and every wait is bounded.
# usage: node-exporter-test.sh PROGRAM INVENTORY_DIR
set -u
program=$(realpath "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qomcmd-node-exporter.XXXXXX")
exporter=""
cleanup() {
    [ -z "$exporter" ] || { kill "$exporter" 2>/dev/null; wait "$exporter" 2>/dev/null; }
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -m 700 "$scratch/home" "$scratch/textfile"
cp -R "$2/." "$scratch/home/"
export VRK_HOME=$scratch/home/
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

(cd "$scratch" && "$program" Metrics "filename=$scratch/textfile/qomcmd.prom") >"$scratch/run.out" ||
    fail "qomcmd Metrics exited $?: $(cat "$scratch/run.out")"
ls "$scratch/textfile" | grep -qv '^qomcmd.prom$' && fail "a temporary file is left: $(ls "$scratch/textfile")"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
timeout 60 prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
    --collector.textfile --collector.textfile.directory="$scratch/textfile" >"$scratch/exporter.log" 2>&1 &
exporter=$!
for _ in $(seq 50); do
    curl -sf --max-time 2 "http://127.0.0.1:$port/metrics" >"$scratch/metrics" && break
    sleep 0.1
done
[ -s "$scratch/metrics" ] || fail "no /metrics from node_exporter on 127.0.0.1:$port: $(cat "$scratch/exporter.log")"

while IFS= read -r line; do
    grep -qxF "$line" "$scratch/metrics" || fail "node_exporter does not show: $line"
done <<'LINES'
node_textfile_scrape_error 0
qomcmd_device_health_passed{device="gen4sas:drive9"} 0
qomcmd_device_health_passed{device="gen4sas:drive0"} 1
qomcmd_device_temperature_celsius{device="gen4sas:drive9"} 78
qomcmd_device_capacity_bytes{device="gen4sas:drive0"} 9.60197124096e+11
qomcmd_device_up{device="gen4sas:drive8"} 0
qomcmd_device_smart_value{attribute="smartTemperature",device="gen4sas:drive9"} 78
qomcmd_device_turbo_member_info{device="turbo:t0",member="gen4sas:drive2"} 1
qomcmd_run_devices 8
qomcmd_run_errors 1
LINES
grep -q '^qomcmd_device_info{.*device="ZULN:nvme0".*device_path="\\\\\\\\.\\\\PhysicalDrive2"' "$scratch/metrics" ||
    fail "the escaped device path of ZULN:nvme0 is not shown"
echo "node_exporter check: $failures failures"
[ "$failures" -eq 0 ]
