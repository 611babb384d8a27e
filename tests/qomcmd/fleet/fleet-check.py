#!/usr/bin/env python3
"""ListDevices, GetHealth and Metrics beyond the case table: their JSON documents against the schema, typed;
an inventory of 10,000 devices (the sample's, copied under new names, and one failing drive) listed whole, judged
and measured (promtool check metrics); and the same subcommands against a library without its listing (the
base interface only: ScanLocal and one question per device).

usage: fleet-check.py SCHEMA PROGRAM BASE_LIBRARY_DIR PROMTOOL
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

import jsonschema

SCHEMA, PROGRAM, BASE_LIBRARY, PROMTOOL = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[3], sys.argv[4]
HERE = os.path.dirname(os.path.realpath(__file__))
with open(SCHEMA, encoding="utf-8") as schema_file:
    VALIDATOR = jsonschema.Draft202012Validator(json.load(schema_file))

failures = 0


def check(condition, why):
    global failures
    if not condition:
        failures += 1
        print("FAIL " + why)


def make_home(parent, name, inventory_text):
    home = os.path.join(parent, name)
    os.mkdir(home, 0o700)
    shutil.copy(os.path.join(HERE, "inventories", "sample", "vrkprivilege.json"), home)
    with open(os.path.join(home, "vrkinventory.json"), "w", encoding="utf-8") as out:
        out.write(inventory_text)
    return home


def run(home, words, base=False):
    environment = dict(os.environ, VRK_HOME=home + os.sep)
    if base:
        environment["LD_LIBRARY_PATH"] = BASE_LIBRARY
    done = subprocess.run([PROGRAM] + words, cwd=home, env=environment, capture_output=True, text=True,
                          timeout=300)
    return done.returncode, done.stdout, done.stderr


def document(home, words, base=False):
    code, out, _ = run(home, ["--json"] + words, base)
    value = json.loads(out)
    errors = list(VALIDATOR.iter_errors(value))
    check(not errors, f"{words}: not valid against the schema: {errors[:1]}")
    check(value["exitCode"] == code, f"{words}: exitCode {value['exitCode']} but the process exited {code}")
    return code, value


def inventory_text(name):
    with open(os.path.join(HERE, "inventories", name, "vrkinventory.json"), encoding="utf-8") as f:
        return f.read()


def copies(count):
    """count devices: the failing inventory's devices under new names, generation by generation."""
    devices = json.loads(inventory_text("failing"))["devices"]
    made = []
    for i in range(count):
        generation, index = divmod(i, len(devices))
        device = dict(devices[index], deviceName=f"{devices[index]['deviceName']}-{generation}")
        if "members" in device:
            device["members"] = [f"{member}-{generation}" for member in device["members"]]
        made.append(device)
    # A turbo device whose members were not copied yet would make the inventory malformed.
    while "members" in made[-1]:
        made.pop()
    return json.dumps({"comment": "copies", "devices": made}, indent=2)


def check_sample(parent):
    home = make_home(parent, "sample", inventory_text("sample"))
    code, listed = document(home, ["ListDevices"])
    check(code == 0, f"ListDevices exit {code}")
    blocks = listed["results"]
    check(blocks[0]["values"] == {"operationResult": "Success", "deviceCount": 6}, f"summary {blocks[0]}")
    drive0 = blocks[1]["values"]
    check(drive0["reference"] == "gen4sas:drive0" and drive0["capacityBytes"] == 1875385008 * 512 and
          drive0["serialNumber"] == "S4A0000101" and drive0["type"] == "sasSsd" and drive0["members"] == [],
          f"gen4sas:drive0 as listed: {drive0}")
    turbo = blocks[6]["values"]
    check(turbo["type"] == "turbo" and turbo["members"] == ["gen4sas:drive2", "gen4sas:drive3"],
          f"turbo:t0 as listed: {turbo}")
    code, _, _ = run(home, ["Metrics", "filename=sample.prom"])
    check(code == 0, f"Metrics exit {code}")
    promtool = subprocess.run([PROMTOOL, "check", "metrics"], stdin=open(os.path.join(home, "sample.prom")),
                              capture_output=True, text=True)
    check(promtool.returncode == 0 and not promtool.stdout.strip() and not promtool.stderr.strip(),
          f"promtool check metrics on the sample: {promtool.returncode} {promtool.stdout} {promtool.stderr}")


def check_escaping(parent):
    """Texts of the inventory that the format must escape reach the labels escaped."""
    devices = json.loads(inventory_text("sample"))["devices"][:1]
    devices[0]["info"]["serialNumber"] = 'S"1\\x\ny'
    home = make_home(parent, "escaping", json.dumps({"devices": devices}))
    code, out, _ = run(home, ["Metrics"])
    check(code == 0 and 'serial="S\\"1\\\\x\\ny"' in out, f"the serial number's label: {code} {out[:400]}")
    promtool = subprocess.run([PROMTOOL, "check", "metrics"], input=out, capture_output=True, text=True)
    check(promtool.returncode == 0, f"promtool check metrics with escaped labels: {promtool.stdout} {promtool.stderr}")


def check_failing(parent):
    home = make_home(parent, "failing", inventory_text("failing"))
    code, judged = document(home, ["GetHealth"])
    check(code == 3, f"GetHealth exit {code} on the failing inventory, not 3")
    verdicts = {block["values"]["target"]: block["values"] for block in judged["results"][:-1]}
    check(verdicts["gen4sas:drive9"]["health"] == "FAILED" and len(verdicts["gen4sas:drive9"]["reasons"]) == 4,
          f"gen4sas:drive9: {verdicts.get('gen4sas:drive9')}")
    check(verdicts["gen4sas:drive0"] == {"target": "gen4sas:drive0", "health": "PASSED", "reasons": []},
          f"gen4sas:drive0: {verdicts.get('gen4sas:drive0')}")
    check(judged["results"][-1]["values"] == {"operationResult": "Success", "devicesPassed": 5, "devicesFailed": 2},
          f"summary {judged['results'][-1]}")


def check_scale(parent):
    home = make_home(parent, "scale", copies(10000))
    code, listed = document(home, ["ListDevices"])
    check(code == 0 and listed["results"][0]["values"].get("deviceCount") == 10000 and
          len(listed["results"]) == 10001, f"ListDevices on 10,000 devices: exit {code}, "
          f"{listed['results'][0]['values']}, {len(listed['results'])} blocks")
    code, out, _ = run(home, ["GetHealth"])
    failed = [line for line in out.splitlines() if line.endswith(": FAILED")]
    check(code == 3 and "gen4sas:drive9-0: FAILED" in failed and len(failed) == 2 * 1250,
          f"GetHealth on 10,000 devices: exit {code}, {len(failed)} FAILED")
    code, _, _ = run(home, ["Metrics", "filename=scale.prom"])
    check(code == 0, f"Metrics on 10,000 devices: exit {code}")
    promtool = subprocess.run([PROMTOOL, "check", "metrics"], stdin=open(os.path.join(home, "scale.prom")),
                              capture_output=True, text=True)
    check(promtool.returncode == 0, f"promtool check metrics at 10,000 devices: {promtool.stdout} {promtool.stderr}")


def check_base_library(parent):
    """The library without qomListDevices: the same listing from ScanLocal and GetInfo, at most 128 devices."""
    home = make_home(parent, "base", inventory_text("sample"))
    code, out, err = run(home, ["ListDevices"], base=True)
    with open(os.path.join(HERE, "expected", "list-sample.out"), encoding="utf-8") as f:
        check(code == 0 and out == f.read() and err == "", f"ListDevices on the base library: {code} {out} {err}")
    home = make_home(parent, "base-failing", inventory_text("failing"))
    code, out, _ = run(home, ["GetHealth", "target=gen4sas:drive9"], base=True)
    # The base interface tells nothing of the last diagnostic.
    check(code == 3 and "the last diagnostic failed" not in out and "smartTemperature 78 is above" in out,
          f"GetHealth on the base library: {code} {out}")
    home = make_home(parent, "base-many", copies(200))
    code, listed = document(home, ["ListDevices"], base=True)
    check(code == 0 and listed["results"][0]["values"].get("deviceCount") == 128 and
          any("ScanLocal's first 128" in line for line in listed["diagnostics"]),
          f"ListDevices on the base library at 200 devices: {listed['results'][0]} {listed['diagnostics']}")


with tempfile.TemporaryDirectory(prefix="qomcmd-fleet.") as scratch:
    for step in (check_sample, check_escaping, check_failing, check_scale, check_base_library):
        step(scratch)
print(f"fleet checks: {failures} failures")
sys.exit(1 if failures else 0)
