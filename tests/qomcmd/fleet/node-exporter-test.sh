#!/bin/bash
# qomcmd Metrics into a real node_exporter: the textfile collector reads the folder that
# "qomcmd Metrics filename=..." fills, and its /metrics on 127.0.0.1 (a free port) shows the device metrics.
# Then a real Prometheus on 127.0.0.1 scrapes it every second with the shipped alert rules (their "for" set to
# 0s): a failing drive's alert fires; an inventory made unreadable while the drive fails fires the run-failure
# alert (and no device is reported missing); a device that disappears from the inventory fires the
# missing-device alert. Both servers are stopped at the end (and by timeout), and every wait is bounded.
# usage: node-exporter-test.sh PROGRAM INVENTORY_DIR [RULES]
set -u
program=$(realpath "$1")
rules=${3:-}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qomcmd-node-exporter.XXXXXX")
exporter=""
prometheus=""
cleanup() {
    [ -z "$exporter" ] || { kill "$exporter" 2>/dev/null; wait "$exporter" 2>/dev/null; }
    [ -z "$prometheus" ] || { kill "$prometheus" 2>/dev/null; wait "$prometheus" 2>/dev/null; }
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

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
timeout 150 prometheus-node-exporter --web.listen-address="127.0.0.1:$port" --collector.disable-defaults \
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

# The alerts in a real Prometheus.
if [ -n "$rules" ]; then
    sed 's/for: 5m/for: 0s/' "$rules" >"$scratch/rules.yml"
    printf '%s\n' "global:" "  scrape_interval: 1s" "  evaluation_interval: 1s" "rule_files:" \
        "  - $scratch/rules.yml" "scrape_configs:" "  - job_name: node" "    static_configs:" \
        "      - targets: [\"127.0.0.1:$port\"]" >"$scratch/prometheus.yml"
    prometheus_port=$(free_port)
    timeout 150 prometheus --config.file="$scratch/prometheus.yml" --storage.tsdb.path="$scratch/tsdb" \
        --web.listen-address="127.0.0.1:$prometheus_port" >"$scratch/prometheus.log" 2>&1 &
    prometheus=$!
    # Waits up to 40 s for an alert (its name, and its device or -) to be firing (want 1) or not (want 0).
    await_alert() {
        local name=$1 device=$2 want=$3 why=$4
        for _ in $(seq 80); do
            curl -sf --max-time 2 "http://127.0.0.1:$prometheus_port/api/v1/alerts" >"$scratch/alerts.json" &&
                python3 "$(dirname "$0")/alert-state.py" "$scratch/alerts.json" "$name" "$device" "$want" &&
                return 0
            sleep 0.5
        done
        fail "$why: $(cat "$scratch/alerts.json" 2>/dev/null) $(tail -3 "$scratch/prometheus.log")"
        return 1
    }
    metrics_run() { (cd "$scratch" && "$program" Metrics "filename=$scratch/textfile/qomcmd.prom") >"$scratch/run.out" 2>&1; }

    await_alert DriveHealthFailed gen4sas:drive9 1 "the failing drive's alert does not fire"
    cp "$scratch/home/vrkinventory.json" "$scratch/inventory.json"
    echo '{"devices": [' >"$scratch/home/vrkinventory.json"
    metrics_run && fail "Metrics on an unreadable inventory exits 0"
    grep -q "^qomcmd: no device is measured: the listing gives InventoryMalformed" "$scratch/run.out" ||
        fail "Metrics does not say why on standard error: $(cat "$scratch/run.out")"
    await_alert DriveMetricsRunFailed - 1 "the run-failure alert does not fire on an unreadable inventory"
    await_alert DriveMissing - 0 "a device is reported missing while the run cannot list any"
    python3 -c 'import json, sys
inventory = json.load(open(sys.argv[1]))
inventory["devices"] = [d for d in inventory["devices"] if d["deviceName"] != "nvme0"]
json.dump(inventory, open(sys.argv[2], "w"))' "$scratch/inventory.json" "$scratch/home/vrkinventory.json"
    metrics_run || fail "Metrics exits $? on the inventory without ZULN:nvme0: $(cat "$scratch/run.out")"
    await_alert DriveMissing ZULN:nvme0 1 "the missing-device alert does not fire for ZULN:nvme0"
    await_alert DriveMetricsRunFailed - 0 "the run-failure alert stays after a run that listed the devices"
    await_alert DriveMissing gen4sas:drive0 0 "a device still listed is reported missing"
fi
echo "node_exporter check: $failures failures"
[ "$failures" -eq 0 ]
