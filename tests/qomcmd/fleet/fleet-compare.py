#!/usr/bin/env python3
"""ListDevices, GetHealth and Metrics against GetInfo, GetState, GetStatistics and GetDrivePrivilege over a
generated inventory of several hundred varied devices: SAS-style, NVMe and SATA drives of either attribute set
with values at, above and below their thresholds and at the limits of their fields, hostile device text, failed
queries, and turbo devices of 1 to 32 members. Every value the fleet subcommands give must be what the single-device
subcommands give for the device, every verdict what the documented rule makes of GetState's values, every
--json document valid against the schema, and the metrics accepted by promtool.

usage: fleet-compare.py SCHEMA PROGRAM PROMTOOL [SINGLES TURBOS]
"""
import concurrent.futures
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import unicodedata

import jsonschema

SCHEMA, PROGRAM, PROMTOOL = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3]
SINGLES = int(sys.argv[4]) if len(sys.argv) > 4 else 320
TURBOS = int(sys.argv[5]) if len(sys.argv) > 5 else 40
with open(SCHEMA, encoding="utf-8") as schema_file:
    VALIDATOR = jsonschema.Draft202012Validator(json.load(schema_file))
U32, U64 = 2**32 - 1, 2**64 - 1
HOSTILE = ["S\tT\u001b]0;pwn\u0007\r\nX", "\u001b[2J", "caf\u00e9", "\u65e5\u672c\u8a9e", "a\"b\\c", "\u009b1m"]

failures = 0


def check(condition, why):
    global failures
    if not condition:
        failures += 1
        if failures <= int(os.environ.get("FLEET_COMPARE_SHOWN", "40")):
            print("FAIL " + why)


# The pairs of a value and its threshold, and the side past which a value has failed (docs/qomcmd.md).
SAS_PAIRS = [("smartReadErrorsRate", "smartReadErrorRateThreshold", "above"),
             ("smartWriteErrorsRate", "smartWriteErrorRateThreshold", "above"),
             ("smartEccCorrectionRate", "smartEccCorrectionThreshold", "above"),
             ("smartEraseErrorRate", "smartEraseErrorRateThreshold", "above"),
             ("smartTemperature", "smartTemperatureThreshold", "above"),
             ("smartFreeBlocksPercentage", "smartLowFreepagesThreshold", "below"),
             ("estimatedRemainingLifePercentage", "estimatedRemainingLifeThreshold", "below")]
SATA_PAIRS = [("smartRawReadErrorRateValue", "smartRawReadErrorRateThreshold", "at or below"),
              ("smartThroughputPerformanceValue", "smartThroughputPerformanceThreshold", "at or below"),
              ("smartReallocatedBlockCountValue", "smartReallocatedBlockCountThreshold", "at or below")]
NOT_SMART = {"operationResult", "target", "deviceState", "percentDone", "beaconState", "performanceMode"}


def pick(rng, *choices):
    return rng.choice(choices)


def sas_state(rng):
    state = {"deviceState": pick(rng, "Ready", "Ready", "Ready", "Busy", "Failed", "Offline", "PowerCycleRequired")}
    for value, threshold, side in SAS_PAIRS:
        limit = rng.choice([0, 10, 50, 70])
        state[threshold] = limit
        state[value] = max(0, limit + rng.choice([-1, 0, 1, 30, -30])) if limit else rng.randint(0, 100)
    for name in ["smartPowerOnHours", "smartPowerCycleCount", "smartTranslationTableRebuildCount"]:
        state[name] = rng.choice([0, 57, U32])
    state["highestEraseCount"] = rng.choice([0, 1502, U64])
    for flag in ["smartTemperatureExceeded", "smartRomCheckFault", "smartTranslationTableRebuildRequired"]:
        if rng.random() < 0.05:
            state[flag] = True
    return state


def sata_state(rng, second):
    state = {"secondAttributeSet": second}
    for value, threshold, _ in SATA_PAIRS:
        limit = rng.choice([0, 6, 27, 50])
        state[threshold] = limit
        state[value] = max(0, limit + rng.choice([-1, 0, 1, 40])) if limit else rng.randint(0, 100)
    for name in ["smartSoftReadErrorRateValue", "smartEraseCountValue", "smartRecoveryEventCountValue",
                 "smartWearLevelingCountValue", "smartUnexpectedPowerLossValue", "smartCurrentTemperatureValue",
                 "smartCorrectableErrorCountValue", "smartWriteCountValue", "smartFirmwareLogicTrapCountValue",
                 "smartUncorrectableErrorCountValue", "smartReadRetryRateValue", "smartSsdLifeRemainingValue",
                 "smartLinkErrorEventsValue", "smartHostBlocksWrittenValue", "smartHostBlocksReadValue",
                 "smartVolatileMemoryBackupSourceFailureValue"]:
        state[name] = rng.randint(1, 200)
    state["smartPowerOnHours"] = rng.choice([0, 10512, U64])
    state["smartPowerCycleCount"] = rng.choice([9, U64])
    for flag in ["smartThroughputPerformanceExceeded", "smartRawReadErrorRateExceeded",
                 "smartVolatileMemoryBackupSourceFailureExceeded", "smartReallocatedBlockCountExceeded"]:
        if rng.random() < 0.1:
            state[flag] = True
    return state


def single(rng, index):
    family = ["gen4sas", "ZULN", "orca", "v417", "hbxsata"][index % 5]
    text = lambda plain: rng.choice(HOSTILE) if rng.random() < 0.05 else plain
    info = {"vendorId": text(pick(rng, "MOVRA", "ATA", "ZULN")), "productId": text(f"P{index % 7}"),
            "firmwareVersion": text(pick(rng, "4.2.1", "O1.3", "Z7.00.12")),
            "usableCapacityInSectors": rng.choice([1875385008, 0, U64]), "sectorSize": rng.choice([512, 4096]),
            "devicePath": text(f"/dev/sg{index}"), "logicalPath": text(f"/dev/sd{index}"),
            "driveType": {"gen4sas": "sasSsd", "ZULN": "pcieSsd"}.get(family, "sataSsd"),
            "connectType": {"gen4sas": "sas", "ZULN": "pcie"}.get(family, "sata"),
            "serialNumber": text(f"SN{index:05d}")}
    device = {"opsName": family, "deviceName": f"d{index}", "info": info,
              "statistics": {"readCommands": rng.choice([0, 55000, U64]), "writeCommands": rng.randint(0, 10**9),
                             "readBlocks": rng.randint(0, 10**12), "writeBlocks": rng.choice([0, U64])}}
    if family in ("gen4sas", "ZULN"):
        device["state"] = sas_state(rng)
    else:
        device["state"] = {"deviceState": pick(rng, "Ready", "Ready", "Failed"),
                           "estimatedRemainingLifePercentage": rng.randint(0, 100)}
        device["sataState"] = sata_state(rng, rng.random() < 0.5)
    roll = rng.random()
    if roll < 0.05:
        device["failures"] = {"GetInfo": {"result": 2}}
    elif roll < 0.10:
        device["failures"] = {"GetState": {"result": rng.choice([2, 5])}}
    elif roll < 0.13:
        device["failures"] = {"GetStatistics": {"result": 2}}
    roll = rng.random()
    if roll < 0.1:
        device["lastDiagnostic"] = {"diagnosticType": "short", "result": "failed"}
    elif roll < 0.15:
        device["lastDiagnostic"] = {"diagnosticType": "short"}
    elif roll < 0.3:
        device["lastDiagnostic"] = {"diagnosticType": "short", "result": "passed"}
    if rng.random() < 0.1:
        device["drivePrivilege"] = rng.randint(1, 4)
    return device


def generate(rng):
    singles = [single(rng, i) for i in range(SINGLES)]
    references = [f"{d['opsName']}:{d['deviceName']}" for d in singles]
    turbos = []
    for t in range(TURBOS):
        count = 1 + (t * 31) // max(1, TURBOS - 1) if t < TURBOS else 1
        turbos.append({"opsName": "turbo", "deviceName": f"t{t}", "members": rng.sample(references, count)})
    return singles + turbos


def run(home, words):
    environment = dict(os.environ, VRK_HOME=home + os.sep)
    done = subprocess.run([PROGRAM] + words, cwd=home, env=environment, capture_output=True, timeout=300)
    return done.returncode, done.stdout.decode("utf-8", "surrogateescape"), done.stderr.decode("utf-8", "replace")


def document(home, words):
    code, out, _ = run(home, ["--json"] + words)
    value = json.loads(out)
    errors = list(VALIDATOR.iter_errors(value))
    check(not errors, f"{words}: not valid against the schema: {[e.message for e in errors[:1]]}")
    check(value["exitCode"] == code, f"{words}: exitCode {value['exitCode']} but the process exited {code}")
    return value


def values(value):
    return value["results"][0]["values"] if value["results"] else {}


def expected_verdict(state, diagnostic):
    """The documented verdict over GetState's output: the reasons, as GetHealth words them."""
    if state.get("operationResult") != "Success":
        return [f"does not answer: GetState gives {state.get('operationResult')}"]
    reasons = []
    if state["deviceState"] in ("Failed", "Offline"):
        reasons.append(f"deviceState is {state['deviceState']}")
    for value, threshold, side in SAS_PAIRS + SATA_PAIRS:
        if value not in state or threshold not in state or not state[threshold]:
            continue
        reading, limit = state[value], state[threshold]
        past = reading > limit if side == "above" else reading < limit if side == "below" else reading <= limit
        if past:
            word = "is above" if side == "above" else "is at" if reading == limit else "is below"
            reasons.append(f"{value} {reading} {word} its threshold {limit}")
    for name, flag in state.items():
        if flag is True and re.search(r"(Exceeded|Fault|Required)$", name):
            reasons.append(f"{name} is set")
    if diagnostic is not None and diagnostic.get("result") != "passed":
        reasons.append("the last diagnostic failed")
    return sorted(reasons)


LINE = re.compile(r'^([a-z_]+)(?:\{(.*)\})? (\S+)$')
LABEL = re.compile(r'([a-z_]+)="((?:[^"\\]|\\.)*)"')


def unescape(text):
    return re.sub(r'\\(.)', lambda m: {"n": "\n", "\\": "\\", '"': '"'}[m.group(1)], text)


def parse_metrics(text):
    samples = {}
    for line in text.split("\n"):
        if not line or line.startswith("#"):
            continue
        match = LINE.match(line)
        check(match is not None, f"metrics: a line that is not a sample: {line!r}")
        if match:
            labels = tuple(sorted((k, unescape(v)) for k, v in LABEL.findall(match.group(2) or "")))
            samples[(match.group(1), labels)] = match.group(3)
    return samples


def display_width(text):
    return sum(0 if unicodedata.combining(c) else 2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def number(text):
    return int(text) if re.fullmatch(r"\d+", text) else float(text)


def compare_device(home, device, listed, verdicts, metrics):
    reference = f"{device['opsName']}:{device['deviceName']}"
    turbo = "members" in device
    where = reference
    info = values(document(home, ["GetInfo", f"target={device['members'][0] if turbo else reference}"]))
    privilege = values(document(home, ["GetDrivePrivilege", f"target={reference}"]))
    row = listed.get(reference)
    check(row is not None, f"{where}: ListDevices does not list it")
    if row is None:
        return
    check(row["operationResult"] == info["operationResult"], f"{where}: listed result {row['operationResult']}, "
          f"GetInfo gives {info['operationResult']}")
    check(row["drivePrivilege"] == privilege.get("drivePrivilege"),
          f"{where}: listed privilege {row['drivePrivilege']}, GetDrivePrivilege {privilege.get('drivePrivilege')}")
    check(row["members"] == device.get("members", []), f"{where}: members {row['members']}")
    if info["operationResult"] == "Success":
        for field in ["vendorId", "productId", "firmwareVersion", "capacityInGB", "usableCapacityInSectors",
                      "sectorSize", "devicePath", "logicalPath", "connectType"] + ([] if turbo else ["serialNumber"]):
            check(row[field] == info[field], f"{where}: listed {field} {row[field]!r}, GetInfo {info[field]!r}")
        check(row["type"] == ("turbo" if turbo else info["driveType"]), f"{where}: listed type {row['type']}")
        exact = info["usableCapacityInSectors"] * info["sectorSize"]
        check(row["capacityBytes"] == exact if exact <= U64 else float(row["capacityBytes"]) == float(exact),
              f"{where}: listed capacityBytes {row['capacityBytes']}, GetInfo gives {exact}")
        check(number(metrics.get(("qomcmd_device_capacity_bytes", (("device", reference),)), "-1")) == exact,
              f"{where}: metric capacity {metrics.get(('qomcmd_device_capacity_bytes', (('device', reference),)))}")
    else:
        check(all(k not in row for k in ["vendorId", "serialNumber", "capacityBytes"]),
              f"{where}: a failed GetInfo listed with an identity: {row}")
    info_series = [k for k in metrics if k[0] == "qomcmd_device_info" and ("device", reference) in k[1]]
    check(len(info_series) == 1, f"{where}: {len(info_series)} qomcmd_device_info series")
    if turbo:
        for member in device["members"]:
            check((("device", reference), ("member", member)) in
                  [k[1] for k in metrics if k[0] == "qomcmd_device_turbo_member_info"],
                  f"{where}: member {member} not in the metrics")
        return
    state = values(document(home, ["GetState", f"target={reference}"]))
    statistics = values(document(home, ["GetStatistics", f"target={reference}", "level=host"]))
    reasons = expected_verdict(state, device.get("lastDiagnostic"))
    verdict = verdicts.get(reference)
    check(verdict is not None and sorted(verdict["reasons"]) == reasons,
          f"{where}: GetHealth gives {verdict and verdict['reasons']}, GetState's values give {reasons}")
    passed = metrics.get(("qomcmd_device_health_passed", (("device", reference),)))
    check(passed == ("0" if reasons else "1"), f"{where}: health metric {passed}, reasons {reasons}")
    answered = state["operationResult"] == "Success"
    check(metrics.get(("qomcmd_device_up", (("device", reference),))) == ("1" if answered else "0"),
          f"{where}: up metric")
    failed = {k[1] for k in metrics if k[0] == "qomcmd_device_query_failed" and ("device", reference) in k[1]}
    expected_failed = {tuple(sorted([("device", reference), ("query", query), ("result", result)]))
                       for query, result in [("GetInfo", info["operationResult"]),
                                             ("GetState", state["operationResult"]),
                                             ("GetStatistics", statistics["operationResult"])]
                       if result != "Success"}
    check(failed == expected_failed, f"{where}: failed queries {failed}, expected {expected_failed}")
    smart = {dict(k[1])["attribute"]: v for k, v in metrics.items()
             if k[0] == "qomcmd_device_smart_value" and ("device", reference) in k[1]}
    thresholds = {dict(k[1])["attribute"]: v for k, v in metrics.items()
                  if k[0] == "qomcmd_device_smart_threshold" and ("device", reference) in k[1]}
    flags = {dict(k[1])["flag"]: v for k, v in metrics.items()
             if k[0] == "qomcmd_device_smart_flag" and ("device", reference) in k[1]}
    if not answered:
        check(not smart and not thresholds and not flags, f"{where}: SMART metrics of a device that did not answer")
        return
    shown = {k: v for k, v in state.items() if k not in NOT_SMART}
    expected_smart = {k: v for k, v in shown.items() if isinstance(v, int) and not isinstance(v, bool)
                      and not k.endswith("Threshold")}
    check({k: number(v) for k, v in smart.items()} == expected_smart,
          f"{where}: SMART values {sorted(set(smart) ^ set(expected_smart))} differ from GetState's")
    expected_thresholds = {value: shown[threshold] for value, threshold, _ in SAS_PAIRS + SATA_PAIRS
                           if value in shown and threshold in shown}
    check({k: number(v) for k, v in thresholds.items()} == expected_thresholds,
          f"{where}: thresholds {thresholds}, GetState's {expected_thresholds}")
    expected_flags = {k: int(v) for k, v in shown.items() if isinstance(v, bool)}
    check({k: number(v) for k, v in flags.items()} == expected_flags,
          f"{where}: flags {sorted(set(flags) ^ set(expected_flags))} differ from GetState's")
    hours = shown.get("smartPowerOnHours")
    seconds = metrics.get(("qomcmd_device_power_on_seconds_total", (("device", reference),)))
    check(seconds is not None and number(seconds) == hours * 3600, f"{where}: power-on seconds {seconds}, hours {hours}")
    temperature = shown.get("smartTemperature", shown.get("smartCurrentTemperatureValue"))
    check(number(metrics.get(("qomcmd_device_temperature_celsius", (("device", reference),)), "-1")) == temperature,
          f"{where}: temperature")
    for counter, field in [("read_commands", "readCommands"), ("write_commands", "writeCommands"),
                           ("read_blocks", "readBlocks"), ("write_blocks", "writeBlocks")]:
        got = metrics.get((f"qomcmd_device_{counter}_total", (("device", reference),)))
        if statistics["operationResult"] == "Success":
            check(got is not None and number(got) == statistics[field], f"{where}: {counter} {got}, {statistics[field]}")
        else:
            check(got is None, f"{where}: {counter} of a failed GetStatistics")


def main():
    rng = random.Random(39)
    devices = generate(rng)
    with tempfile.TemporaryDirectory(prefix="qomcmd-fleet-compare.") as scratch:
        home = os.path.join(scratch, "home")
        os.mkdir(home, 0o700)
        with open(os.path.join(home, "vrkprivilege.json"), "w", encoding="utf-8") as out:
            json.dump({"hostPrivilege": 3}, out)
        with open(os.path.join(home, "vrkinventory.json"), "w", encoding="utf-8") as out:
            json.dump({"comment": "generated", "devices": devices}, out, ensure_ascii=False)
        listing = document(home, ["ListDevices"])
        listed = {block["values"]["reference"]: block["values"] for block in listing["results"][1:]}
        check(len(listed) == len(devices), f"ListDevices lists {len(listed)} of {len(devices)} devices")
        health = document(home, ["GetHealth"])
        verdicts = {block["values"]["target"]: block["values"] for block in health["results"][:-1]}
        code, text, errors = run(home, ["Metrics"])
        check(code == 0, f"Metrics exited {code}: {errors}")
        metrics = parse_metrics(text)
        with open(os.path.join(scratch, "metrics.prom"), "w", encoding="utf-8", errors="surrogateescape") as out:
            out.write(text)
        lint = subprocess.run([PROMTOOL, "check", "metrics"], input=text.encode("utf-8", "surrogateescape"),
                              capture_output=True, timeout=120)
        check(b"error" not in lint.stdout + lint.stderr and lint.returncode in (0, 1),
              f"promtool check metrics: {(lint.stdout + lint.stderr).decode()[:300]}")
        code, text_list, _ = run(home, ["ListDevices"])
        check(code == 0 and "\u001b" not in text_list and "\r" not in text_list and "\u009b" not in text_list,
              "ListDevices' text form holds a raw control character")
        lines = text_list.split("\n")
        check(len(lines) == len(devices) + 3, "ListDevices' text form has a row per device")
        # Every row's last column (the members) starts where a terminal shows its heading.
        heading = display_width(lines[0][:lines[0].index("Members")])
        for line in lines[1:-2]:
            if "GetInfo gives" not in line:
                last = re.split(r" {2,}", line)[-1]
                check(display_width(line) - display_width(last) == heading, f"ListDevices misaligns {line!r}")
        code, text_health, _ = run(home, ["GetHealth"])
        check("\u001b" not in text_health and "\r" not in text_health, "GetHealth's text holds a raw control character")
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for done in [pool.submit(compare_device, home, device, listed, verdicts, metrics) for device in devices]:
                done.result()
        singles = sum(1 for d in devices if "members" not in d)
        second = sum(1 for d in devices if d.get("sataState", {}).get("secondAttributeSet"))
        print(f"compared {len(devices)} devices ({singles} single, {len(devices) - singles} turbo, {second} SATA of "
              f"the second set, {len(metrics)} samples): {failures} failures")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
