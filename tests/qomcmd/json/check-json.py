#!/usr/bin/env python3
"""Runs every case of the end-to-end case tables twice, as written and with --json before its words, and
checks the JSON run against the text run: the document is valid against the schema in docs/, the exit codes
are equal, and every value, message and result block the text run printed is in the document, typed.

usage: check-json.py SCHEMA TABLE PROGRAM [EMULATOR]   (EMULATOR: the build's wine-run for qomcmd.exe)
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import jsonschema

SCHEMA, TABLE, PROGRAM = sys.argv[1], sys.argv[2], os.path.realpath(sys.argv[3])
EMULATOR = os.path.realpath(sys.argv[4]) if len(sys.argv) > 4 and sys.argv[4] else ""
SHARED_INVENTORIES = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(__file__))), "inventories")
# The lines by which Wine says it failed to start a process (scripts/test.sh runs such a case again).
with open(os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "..", "cmake",
                       "wine-start-faults.txt"), encoding="utf-8") as faults:
    WINE_START_FAULT = re.compile("|".join(f"(?:{line.strip()})" for line in faults if line.strip()).encode())

with open(SCHEMA, encoding="utf-8") as schema_file:
    VALIDATOR = jsonschema.Draft202012Validator(json.load(schema_file))

failures = []


def fail(case, why):
    failures.append(f"{case}: {why}")
    print(f"FAIL {case}: {why}")


def read_table(table):
    """The cases of a table as (name, inventory, exit, words, checks)."""
    cases = []
    with open(table, encoding="utf-8") as lines:
        for line in lines:
            if not line.strip() or line.strip().startswith("#"):
                continue
            fields = [field.strip() for field in line.rstrip("\n").split("|", 4)]
            fields += [""] * (5 - len(fields))
            name, inventory, exit_code, words, checks = fields
            # Split as the runner splits: as xargs does.
            split = subprocess.run(["xargs", "printf", "%s\\0"], input=words.encode(), capture_output=True,
                                   check=True).stdout.split(b"\0")[:-1] if words else []
            cases.append((name, inventory, int(exit_code), [w.decode() for w in split], checks.split()))
    return cases


def run(program_words, run_dir, stdout_target):
    """Runs qomcmd in run_dir/work with VRK_HOME=run_dir/home; returns (exit code, standard output)."""
    environment = dict(os.environ, VRK_HOME=os.path.join(run_dir, "home"))
    command = ([EMULATOR] if EMULATOR else []) + [PROGRAM] + program_words
    if stdout_target == "closed-pipe":
        reader, writer = os.pipe()
        os.close(reader)
        status = subprocess.run(command, cwd=os.path.join(run_dir, "work"), env=environment, stdout=writer,
                                stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=120).returncode
        os.close(writer)
        return status, None
    if stdout_target:
        with open(stdout_target, "wb") as target:
            status = subprocess.run(command, cwd=os.path.join(run_dir, "work"), env=environment, stdout=target,
                                    stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=120).returncode
        return status, None
    done = subprocess.run(command, cwd=os.path.join(run_dir, "work"), env=environment, capture_output=True,
                          stdin=subprocess.DEVNULL, timeout=120)
    if EMULATOR and WINE_START_FAULT.search(done.stderr):
        # Wine's own start-up fault: said in the case's output, where scripts/test.sh looks for it.
        sys.stderr.write(done.stderr.decode("utf-8", "replace"))
    return done.returncode, done.stdout.decode("utf-8", "surrogateescape")


def normalise(text, run_dir):
    """The run folder as @RUN@ (also in its Windows form, separators after it as /), line ends as LF."""
    windows = "Z:" + run_dir.replace("/", "\\")
    text = text.replace("\r\n", "\n").replace(run_dir, "@RUN@").replace(windows, "@RUN@")
    return re.sub(r"@RUN@[^ ']*", lambda m: m.group(0).replace("\\", "/"), text)


def normalise_json(value, run_dir):
    if isinstance(value, str):
        return normalise(value, run_dir)
    if isinstance(value, list):
        return [normalise_json(item, run_dir) for item in value]
    if isinstance(value, dict):
        return {key: normalise_json(item, run_dir) for key, item in value.items()}
    return value


# ---- The text output read back into blocks

PAIR = re.compile(r"^ *(\S+) = (.*)$")
PAIRED = re.compile(r"^ *(\S+) = (.*?) *\| +(\S+) = (.*)$")


def text_blocks(text):
    """(invocations, results, messages) of a text run. A block has an operation and its pairs, or, side by
    side, left and right pairs. A status line ("%28s = ...", the only layout with " = " at column 28) starts a
    block named by its label, which a "target" line in the same layout continues."""
    invocations, results, messages = [], [], []
    current = None
    for line in text.split("\n"):
        header = re.match(r"^(Invoke|Results for) (\S+)$", line)
        paired = PAIRED.match(line)
        pair = PAIR.match(line)
        if header:
            current = {"operation": header.group(2), "pairs": [], "left": [], "right": [], "status": False}
            (invocations if header.group(1) == "Invoke" else results).append(current)
        elif paired and current is not None and not current["pairs"] and not current["status"]:
            current["left"].append(paired.group(1, 2))
            current["right"].append(paired.group(3, 4))
        elif pair and line.index(" = ") == 28:
            if current is not None and current["status"] and pair.group(1) == "target":
                current["pairs"].append(pair.group(1, 2))
            else:
                current = {"operation": pair.group(1), "pairs": [("operationResult", pair.group(2))],
                           "left": [], "right": [], "status": True}
                results.append(current)
        elif pair and current is not None and not current["status"] and not current["left"]:
            current["pairs"].append(pair.group(1, 2))
        elif line == "":
            if current is not None and (current["pairs"] or current["left"]):
                current = None
        else:
            current = None
            messages.append(line)
    return invocations, results, messages


def escaped(text):
    """A text as the text form shows it: C0 controls and DEL as \\xNN, C1 controls as \\u00NN."""
    def shown(character):
        code = ord(character)
        if code < 0x20 or code == 0x7F:
            return f"\\x{code:02x}"
        if 0x80 <= code <= 0x9F:
            return f"\\u{code:04x}"
        return character
    return "".join(shown(character) for character in text)


def rendered(value):
    """A JSON value as the text form prints it."""
    if value is None:
        return "N/A"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, list):
        return ",".join(item["reference"] if isinstance(item, dict) else rendered(item) for item in value)
    return escaped(str(value))


def compare_fields(case, where, pairs, fields, whole):
    """Every name's first value in the text is the JSON field's value; whole: no JSON field beyond them."""
    if fields is None:
        fail(case, f"{where}: no fields in the document")
        return
    seen = []
    # A result that is not Success knows only its result and target: every other value is null (lists: []).
    failed = "operationResult" in fields and fields["operationResult"] != "Success"
    for name, value in pairs:
        if name in seen:
            continue
        seen.append(name)
        if name not in fields:
            fail(case, f"{where}: {name} is missing")
        elif failed and name not in ("operationResult", "target"):
            if fields[name] is not None and fields[name] != []:
                fail(case, f"{where}: {name} of a failed result is {fields[name]!r} in JSON, not null")
        elif rendered(fields[name]) != value.rstrip():
            fail(case, f"{where}: {name} is {fields[name]!r} in JSON, {value!r} in text")
    if whole and list(fields) != seen:
        fail(case, f"{where}: fields {list(fields)} in JSON, {seen} in text")


def compare(case, text, document):
    invocations, results, messages = text_blocks(text)
    if len(invocations) != len(document["invocations"]):
        fail(case, f"{len(invocations)} invocations in text, {len(document['invocations'])} in JSON")
    for number, (block, entry) in enumerate(zip(invocations, document["invocations"])):
        where = f"invocation {number} ({block['operation']})"
        if entry["operation"] != block["operation"]:
            fail(case, f"{where}: operation {entry['operation']!r} in JSON")
        compare_fields(case, where, block["pairs"], entry["arguments"], True)
    if len(results) != len(document["results"]):
        fail(case, f"{len(results)} result blocks in text, {len(document['results'])} in JSON")
    for number, (block, entry) in enumerate(zip(results, document["results"])):
        where = f"result {number} ({block['operation']})"
        if entry["operation"] != block["operation"]:
            fail(case, f"{where}: operation {entry['operation']!r} in JSON")
        if block["left"]:
            members = entry.get("members", [])
            if len(members) < 2:
                fail(case, f"{where}: side-by-side results but {len(members)} members in JSON")
                continue
            compare_fields(case, where + " member 0", block["left"], members[0], False)
            compare_fields(case, where + " member 1", block["right"], members[1], False)
        else:
            compare_fields(case, where, block["pairs"], entry["values"], True)
    if messages != document["messages"]:
        fail(case, f"messages {document['messages']!r} in JSON, {messages!r} in text")


def turbo_members(run_dir):
    """The member references of each turbo device of the run's inventory, by the turbo device's reference."""
    try:
        with open(os.path.join(run_dir, "home", "vrkinventory.json"), encoding="utf-8") as inventory:
            devices = json.load(inventory).get("devices", [])
    except (OSError, ValueError, AttributeError):
        return {}
    return {f"{device.get('opsName')}:{device.get('deviceName')}": device["members"]
            for device in devices if isinstance(device, dict) and isinstance(device.get("members"), list)}


# Fan-outs whose result block sums up the members and must list each member's own result, on success and on
# failure.
LISTS_EVERY_MEMBER = {"FirmwareUpgrade"}


def check_members(case, document, run_dir):
    """A block with members holds one result per member, each for its own member device."""
    turbos = turbo_members(run_dir)
    for entry in document["results"]:
        members = entry.get("members")
        target = entry.get("values", {}).get("target") if isinstance(entry.get("values"), dict) else None
        if entry.get("operation") in LISTS_EVERY_MEMBER and target in turbos:
            listed = [member.get("target") for member in members or [] if isinstance(member, dict)]
            if listed != turbos[target]:
                fail(case, f"{entry['operation']} on {target} lists members {listed}, not {turbos[target]}")
            elif any("operationResult" not in member for member in members):
                fail(case, f"a member of {entry['operation']} on {target} has no operationResult")
        if members is None:
            continue
        targets = [member["target"] for member in members if member is not None]
        if len(set(targets)) != len(members):
            fail(case, f"members of {entry['operation']} are not one per member device: {targets}")
        # A status line (a file-producing subcommand) sums up its members: its result is the run's, and its
        # target may be the member the line reports.
        if set(entry["values"]) <= {"operationResult", "target"}:
            continue
        if entry["values"]["target"] in targets:
            fail(case, f"members of {entry['operation']} are not one per member device: {targets}")
        # The combined block is member 0's result under the user's target.
        combined = {key: value for key, value in entry["values"].items() if key != "target"}
        if members and {key: value for key, value in members[0].items() if key != "target"} != combined:
            fail(case, f"member 0 of {entry['operation']} is not the combined result")


def run_table(table):
    family_dir = os.path.dirname(os.path.realpath(table))
    scratch = tempfile.mkdtemp(prefix="qomcmd-json.")
    try:
        text_run = json_run = None
        for name, inventory, expected_exit, words, checks in read_table(table):
            case = f"{os.path.basename(family_dir)}/{name}"
            if inventory != "^":
                source = os.path.join(family_dir, "inventories", inventory)
                if not os.path.isdir(source):
                    source = os.path.join(SHARED_INVENTORIES, inventory)
                # A new chain of cases: the folders of the last one are done with (the firmware images are big).
                if text_run:
                    shutil.rmtree(os.path.dirname(text_run), ignore_errors=True)
                text_run, json_run = (os.path.join(scratch, name, form) for form in ("text", "json"))
                for run_dir in (text_run, json_run):
                    # Links stay links, as the case runner copies them (the large images are links).
                    shutil.copytree(source, os.path.join(run_dir, "home"), symlinks=True)
                    os.makedirs(os.path.join(run_dir, "work"))
            # The hidden --complete answers the completion script; it has no JSON form.
            if "--complete" in words:
                continue
            target = next((check[len("stdout="):] for check in checks if check.startswith("stdout=")), "")
            text_status, text = run(words, text_run, target)
            json_status, output = run(["--json"] + words, json_run, target)
            if json_status != text_status:
                fail(case, f"exit code {json_status} with --json, {text_status} without")
            if output is None:
                continue
            try:
                document = normalise_json(json.loads(output), json_run)
            except json.JSONDecodeError as error:
                fail(case, f"standard output is no JSON document ({error}): {output[:200]!r}")
                continue
            for error in VALIDATOR.iter_errors(document):
                fail(case, f"not valid against the schema: {error.message} at {list(error.absolute_path)}")
            if document.get("exitCode") != json_status:
                fail(case, f"exitCode {document.get('exitCode')} in the document, the run exited {json_status}")
            if document.get("arguments") != words[len(words) - len(document.get("arguments", [])):]:
                fail(case, f"arguments {document.get('arguments')} are not the words given")
            compare(case, normalise(text, text_run), document)
            check_members(case, document, json_run)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


run_table(TABLE)
print(f"{len(failures)} failures ({TABLE})")
sys.exit(1 if failures else 0)
