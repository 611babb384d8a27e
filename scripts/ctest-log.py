#!/usr/bin/env python3
"""Reads what the last ctest run of a build left (Testing/Temporary/LastTest.log and LastTestsFailed.log).

usage: ctest-log.py skipped BUILD_DIR CTEST_OUTPUT
  Prints each case the run skipped (as its printed summary lists them) with the reason the case gave.
usage: ctest-log.py wine-flakes BUILD_DIR FLAKES
  Sorts the failed cases of a Windows build: those that failed with one of Wine's own start-up faults (the
  lines of cmake/wine-start-faults.txt) and the others. A case counts as the first kind when such a line is in
  its output or the build's wine-run recorded it for one of the case's starts (the case's command line in
  FLAKES, its arguments separated by \\037). Prints the names of the first kind as one regular expression for ctest -R;
  names the others on standard error. Exit code 0 when every failed case is of the first kind (and at least
  one failed), 1 otherwise.
"""
import os
import re
import sys

# The lines by which Wine says it failed to start a process: one regular expression a line.
with open(os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "cmake", "wine-start-faults.txt"),
          encoding="utf-8") as faults:
    START_FAULT = re.compile("|".join(f"(?:{line.strip()})" for line in faults if line.strip()))


def failed_cases(temporary):
    path = os.path.join(temporary, "LastTestsFailed.log")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as failed:
        return [line.split(":", 1)[1].strip() for line in failed if ":" in line]


def commands_and_outputs(temporary):
    """Each case's command line, as the log writes it (each argument in double quotes), and its output."""
    with open(os.path.join(temporary, "LastTest.log"), encoding="utf-8", errors="replace") as log:
        lines = log.read().split("\n")
    cases = {}
    name = command = None
    output = None
    for line in lines:
        if output is not None:
            if line == "<end of output>":
                cases[name] = (command, "\n".join(output[1:]))
                output = None
            else:
                output.append(line)
        elif re.match(r"\d+/\d+ Test: ", line):
            name = line.split(": ", 1)[1]
        elif line.startswith("Command: "):
            command = line[len("Command: "):]
        elif line == "Output:" and name is not None:
            output = []
    return cases


def recorded_commands(flakes):
    if not os.path.exists(flakes):
        return []
    with open(flakes, encoding="utf-8", errors="replace") as records:
        return [line.rstrip("\n").rstrip("\037").split("\037") for line in records if line.strip()]


def started_by(command, record):
    """Whether a recorded command line is the case's: the log's command line is the record's arguments from
    some point on (the kernel names a script's interpreter first)."""
    return any(command == " ".join(f'"{word}"' for word in record[first:]) for first in range(len(record)))


def wine_flakes(temporary, flakes):
    failed = failed_cases(temporary)
    cases = commands_and_outputs(temporary)
    records = recorded_commands(flakes)
    flaky, others = [], []
    for name in failed:
        command, output = cases.get(name, ("", ""))
        if START_FAULT.search(output) or (command and any(started_by(command, record) for record in records)):
            flaky.append(name)
        else:
            others.append(name)
    for name in others:
        print(f"{name}: failed without Wine's start-up fault", file=sys.stderr)
    if flaky:
        print("^(" + "|".join(re.sub(r"([][.*+?^$()|\\{}])", r"\\\1", name) for name in flaky) + ")$")
    return 0 if flaky and not others else 1


def reason(output):
    """The reason a skipped case gave: its line that starts with SKIP, or the line after GoogleTest's
    "Skipped"."""
    lines = output.splitlines()
    for number, line in enumerate(lines):
        if line.startswith("SKIP"):
            return line
        if line.endswith(": Skipped") and number + 1 < len(lines) and lines[number + 1].strip():
            return lines[number + 1].strip()
    return "(no reason printed)"


def skipped(temporary, ctest_output):
    with open(ctest_output, encoding="utf-8", errors="replace") as summary:
        names = re.findall(r"^\s*\d+ - (\S+) \(Skipped\)$", summary.read(), re.MULTILINE)
    cases = commands_and_outputs(temporary)
    for name in names:
        print(f"skipped: {name}: {reason(cases.get(name, ('', ''))[1])}")
    return 0


def main():
    mode, build, other = sys.argv[1:4]
    temporary = os.path.join(build, "Testing", "Temporary")
    return wine_flakes(temporary, other) if mode == "wine-flakes" else skipped(temporary, other)


if __name__ == "__main__":
    sys.exit(main())
