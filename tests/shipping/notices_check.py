#!/usr/bin/env python3
"""Fails when a shipped program links or loads a library that THIRD-PARTY-NOTICES does not name.

What a program is made of comes from the program and its link: the DLLs its PE import table names or the NEEDED
entries of its ELF dynamic section, and every archive member and object file its link map (link-maps/<file>.map)
shows the linker took. A file the build compiled counts as the project's own when its sources lie in the
repository outside third_party/. Any other file is named when its file name appears on a "Linked as:" line of
the notices or the Debian package it belongs to on a "Debian packages:" line. A DLL that Windows itself provides
(Wine's set of system DLLs) needs no notice. Every entry names its licence and gives the licence's text; the npm
packages' versions are those of the lock files. The Debian packages' versions are not compared: the build
writes the notices from the packages it uses, and a point release of one changes nothing that must be named.

usage: notices_check.py NOTICES BUILD_DIR SOURCE_DIR WINDOWS_SYSTEM_DLL_DIR SHIPPED_FILE...
"""
import json
import os
import re
import subprocess
import sys


RULE = "=" * 80


def entries_without_licence(path):
    """The entries (their heading line) that name no licence or give no licence text: each entry is a heading
    between two rule lines, its fields, then each licence file as a "----- FILE -----" line and its text."""
    with open(path, encoding="utf-8") as notices:
        lines = notices.read().split("\n")
    starts = [i for i in range(len(lines) - 2) if lines[i] == RULE and lines[i + 2] == RULE]
    faults = []
    for number, start in enumerate(starts):
        body = lines[start + 3:starts[number + 1] if number + 1 < len(starts) else len(lines)]
        licence = any(line.startswith("Licence:") and line.split(":", 1)[1].strip() for line in body)
        texts = [i for i, line in enumerate(body) if re.fullmatch(r"----- .+ -----", line)]
        has_text = any(any(line.strip() for line in body[i + 1:(texts + [len(body)])[n + 1]])
                       for n, i in enumerate(texts))
        if not (licence and has_text):
            faults.append(lines[start + 1])
    return faults


def read_notices(path):
    names, packages, npm = set(), {}, {}
    with open(path, encoding="utf-8") as notices:
        for line in notices:
            if line.startswith("Linked as:"):
                names.update(line.split(":", 1)[1].split())
            elif line.startswith("Debian packages:"):
                for item in line.split(":", 1)[1].split():
                    name, _, version = item.partition("=")
                    packages[name] = version
            else:
                match = re.match(r"Source: the npm package (\S+) (\S+)", line)
                if match:
                    npm[match.group(1)] = match.group(2)
    return names, packages, npm


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False).stdout


def is_pe(path):
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def dynamic_dependencies(path):
    if is_pe(path):
        return re.findall(r"DLL Name: (\S+)", run("x86_64-w64-mingw32-objdump", "-p", path)), True
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", run("readelf", "-d", path)), False


def map_inputs(map_path, build_dir):
    """The archives, objects and shared libraries a link map shows the linker took (paths relative to the
    build folder, where the linker runs, made absolute)."""
    inputs = set()
    with open(map_path, encoding="utf-8", errors="replace") as link_map:
        text = link_map.read()
    members = text.split("Archive member included", 1)
    if len(members) == 2:
        section = re.split(r"\n(?:Discarded input sections|Allocating common symbols|Memory Configuration)", members[1])[0]
        inputs.update(re.findall(r"^(\S+\.a)\(", section, re.MULTILINE))
    for loaded in re.findall(r"^LOAD (\S+)$", text, re.MULTILINE):
        if not loaded.endswith(".a"):
            inputs.add(loaded)
    return {os.path.normpath(os.path.join(build_dir, p)) for p in inputs}


class BuildSources:
    """Which sources each object and archive of the build comes from (read from build.ninja)."""

    def __init__(self, build_dir):
        self.build_dir = build_dir
        self.sources = {}
        self.archives = {}
        with open(os.path.join(build_dir, "build.ninja"), encoding="utf-8") as ninja:
            for line in ninja:
                match = re.match(r"build (.+?)(?<!\$): (\S+) ?(.*)$", line.rstrip("\n"))
                if not match:
                    continue
                outputs, rule, rest = match.groups()
                outputs = [self.path(p) for p in outputs.split("|")[0].split()]
                inputs = [self.path(p) for p in rest.split("|")[0].split()]
                if "_COMPILER__" in rule:
                    table = self.sources
                elif "STATIC_LIBRARY_LINKER" in rule or "SHARED_LIBRARY_LINKER" in rule:
                    # An archive, or a DLL's import library: made of the objects it links.
                    table = self.archives
                else:
                    continue
                for output in outputs:
                    table[output] = inputs

    def path(self, ninja_path):
        return os.path.normpath(os.path.join(self.build_dir, ninja_path.replace("$:", ":").replace("$ ", " ")))

    def sources_of(self, path):
        if path in self.archives:
            return [s for obj in self.archives[path] for s in self.sources.get(obj, [obj])]
        return self.sources.get(path, [])


def main():
    notices_path, build_dir, source_dir, system_dll_dir = (os.path.normpath(p) for p in sys.argv[1:5])
    shipped = sys.argv[5:]
    names, packages, npm = read_notices(notices_path)
    system_dlls = {f.lower() for f in os.listdir(system_dll_dir)} if os.path.isdir(system_dll_dir) else set()
    build = BuildSources(build_dir)
    # The project's own programs and libraries are those the build linked (each has its link map).
    own_files = {os.path.basename(p) for p in shipped
                 if os.path.exists(os.path.join(build_dir, "link-maps", os.path.basename(p) + ".map"))}
    faults = []
    owners = {}

    def owner(path):
        if path not in owners:
            out = run("dpkg-query", "-S", os.path.realpath(path)) or run("dpkg-query", "-S", path)
            owners[path] = out.split(":", 1)[0].strip() if out else ""
        return owners[path]

    def own_build_file(path):
        sources = build.sources_of(path)
        return bool(sources) and all(own_source(s) for s in sources)

    def own_source(source):
        # The repository's sources and what the build generates from them, but not what third_party/ holds.
        for folder in (source_dir, build_dir):
            if source.startswith(folder + os.sep):
                return not source.startswith(os.path.join(folder, "third_party") + os.sep)
        return False

    for program in shipped:
        label = os.path.basename(program)
        dependencies, pe = dynamic_dependencies(program)
        for library in dependencies:
            if library in own_files or library in names or (pe and library.lower() in system_dlls):
                continue
            faults.append(f"{label} loads {library}, which THIRD-PARTY-NOTICES does not name")
        map_path = os.path.join(build_dir, "link-maps", label + ".map")
        if not os.path.exists(map_path):
            if label not in names:
                faults.append(f"{label}: no link map {map_path}")
            continue
        for path in sorted(map_inputs(map_path, build_dir)):
            if path.startswith(build_dir + os.sep):
                if own_build_file(path) or os.path.basename(path) in names:
                    continue
                faults.append(f"{label} links {path}, built from sources outside the project's own, which "
                              "THIRD-PARTY-NOTICES does not name")
                continue
            package = owner(path)
            if os.path.basename(path) in names or (package and package.split(":")[0] in packages):
                continue
            faults.append(f"{label} links {path} (Debian package {package or 'none'}), which "
                          "THIRD-PARTY-NOTICES does not name")

    for heading in entries_without_licence(notices_path):
        faults.append(f"THIRD-PARTY-NOTICES gives no licence or no licence text for {heading}")
    for lock in ("packer/package-lock.json", "third_party/package-lock.json"):
        with open(os.path.join(source_dir, lock), encoding="utf-8") as f:
            for key, entry in json.load(f)["packages"].items():
                if not key.startswith("node_modules/"):
                    continue
                module = key[len("node_modules/"):]
                if npm.get(module) != entry["version"]:
                    faults.append(f"THIRD-PARTY-NOTICES names {module} {npm.get(module, '(not at all)')}, "
                                  f"{lock} has {entry['version']}")

    for fault in faults:
        print(fault)
    if faults:
        print("(cmake/third-party-notices.sh writes the notices from the installed packages)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
