// The Java runtime bundled as the app's jre/: a copy of a runtime folder, or one made by a JDK's jlink, and
// the check that the launcher can load its VM library.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { UsageError, requireFolder } from './files.mjs';
import { copyIntoApp } from './links.mjs';
import { binaryPlatform } from './platforms.mjs';

// Where a Java home keeps its VM library, as the launcher looks for it (a runtime, or an older kit's jre/).
const vmLibraries = ['bin/server/jvm.dll', 'bin/client/jvm.dll', 'lib/server/libjvm.so', 'lib/client/libjvm.so']
    .flatMap((place) => [place, `jre/${place}`]);

// The VM library of the Java home at home, and the platform it was built for; null when there is none.
export function runtimeVm(home) {
    for (const place of vmLibraries) {
        const file = path.join(home, ...place.split('/'));
        if (fs.existsSync(file) && fs.statSync(file).isFile()) {
            return { place, built: binaryPlatform(file) };
        }
    }
    return null;
}

// Refuses a runtime the launcher cannot start: one with no VM library, or one for another platform.
export function checkRuntime(home, launcher, what) {
    const vm = runtimeVm(home);
    const advice = `bundle a ${launcher.title} runtime (see "A runtime for another platform" in docs/packaging.md)`;
    if (!vm) {
        throw new UsageError(`${what} holds no Java VM (no bin/server/jvm.dll, no lib/server/libjvm.so), ` +
            `so the ${launcher.title} launcher cannot start it: ${advice}`);
    }
    const title = vm.built ? vm.built.title : 'an unknown platform\'s';
    if (!vm.built || vm.built.title !== launcher.title) {
        throw new UsageError(`${what} is a ${title} runtime (${vm.place}), but the launcher is ${launcher.title}: ` +
            advice);
    }
}

function runJlink(jdk, modules, jmods, target) {
    const jlink = ['jlink.exe', 'jlink'].map((name) => path.join(jdk, 'bin', name)).find(fs.existsSync);
    if (!jlink) {
        throw new UsageError(`--jlink ${jdk} holds no bin/jlink`);
    }
    const args = ['--add-modules', modules, '--output', target, '--strip-debug', '--no-header-files',
        '--no-man-pages'];
    if (jmods) {
        requireFolder(jmods, '--jmods');
        args.unshift('--module-path', jmods);
    }
    try {
        execFileSync(jlink, args, { stdio: ['ignore', 'ignore', 'inherit'] });
    } catch (error) {
        throw new Error(`${jlink} failed (${error.status !== null ? `exit code ${error.status}` : error.message})`);
    }
}

// Makes target from the app's runtime description: a copy ({ copy }, checked before anything is made), or
// jlink's output ({ jlink, modules, jmods }), checked against the launcher right after jlink made it. Either
// enters the app through copyIntoApp, which settles its links.
export function bundleRuntime(runtime, target, launcher, describe) {
    const keepLinks = launcher.platform.keepsLinks;
    if (runtime.copy) {
        copyIntoApp(runtime.copy, target, keepLinks, describe);
        return;
    }
    const made = `${target}.jlink`;
    try {
        runJlink(runtime.jlink, runtime.modules, runtime.jmods, made);
        const source = runtime.jmods ? `--jmods ${runtime.jmods}` : `--jlink ${runtime.jlink}`;
        checkRuntime(made, launcher, `the runtime jlink made from ${source}`);
        copyIntoApp(made, target, keepLinks, describe);
    } finally {
        fs.rmSync(made, { recursive: true, force: true });
    }
}
