// The app's folder, made from the app's description: the branded launcher under the app's name, its .lap, lib/
// with the jars, jre/ when a runtime is bundled, the splash image and the extra files. Every output form (the
// zip, an installer) is made from this folder.
import fs from 'node:fs';
import path from 'node:path';

import { copyIntoApp } from './links.mjs';
import { bundleRuntime } from './runtime.mjs';
import { signExecutable } from './signing.mjs';
import { brandExecutable } from './windows-exe.mjs';

const foldCase = (name) => name.replace(/[a-z]/g, (c) => c.toUpperCase());

// True when a jar folder key puts these jars on the class path in this order: the launcher takes the .jar files
// of a folder by name, letters folded to capitals, the exact names breaking ties.
function folderKeepsOrder(jarNames) {
    const listed = (name) => /^[\x20-\x7e]+$/.test(name) && name.length > 4 && /\.jar$/i.test(name);
    const before = (a, b) => foldCase(a) < foldCase(b) || (foldCase(a) === foldCase(b) && a < b);
    return jarNames.every(listed) && jarNames.every((name, i) => i === 0 || before(jarNames[i - 1], name));
}

// The class path in the order of the --jar options: the lib folder key when the launcher's own order is that
// order, else the class path option, one jar a line (each line but the last continued with ^).
function classPathLines(jarNames, platform) {
    const lib = `\${SELF_HOME}${platform.separator}lib`;
    if (folderKeepsOrder(jarNames)) {
        return [`movra.classpath.jars.dir=${lib}`];
    }
    const entries = jarNames.map((name) => `${lib}${platform.separator}${name}`);
    return ['-Djava.class.path=^',
        ...entries.map((entry, i) => i < entries.length - 1 ? `${entry}${platform.pathListSeparator}^` : entry)];
}

export function lapText(app, platform) {
    const sep = platform.separator;
    const keys = [
        ['movra.java.home.path', app.runtime && `\${SELF_HOME}${sep}jre`],
        ['movra.min.java.version', app.minJavaVersion],
        ['movra.max.java.version', app.maxJavaVersion],
        ['movra.java.download.url', app.downloadUrl],
        ['movra.splash', app.splash && `\${SELF_HOME}${sep}${path.basename(app.splash)}`],
    ];
    const lines = [
        `# Settings of ${app.name}, made by movra-pack.`,
        `movra.main.class=${app.mainClass}`,
        ...classPathLines(app.jars.map((jar) => path.basename(jar)), platform),
        ...keys.filter(([, value]) => value).map(([key, value]) => `${key}=${value}`),
        ...app.jvmOptions,
        ...app.lapLines,
    ];
    return lines.join(platform.lineEnd) + platform.lineEnd;
}

// Makes the app in dir (an empty folder). password: the signing key's, when the app is signed.
export function buildAppFolder(app, launcher, dir, password) {
    const { platform, program } = launcher;
    const exeName = app.name + platform.exeSuffix;
    const exe = path.join(dir, exeName);
    const launcherBytes = fs.readFileSync(program);
    const exeBytes = platform.name === 'windows' ? brandExecutable(launcherBytes, app, program) : launcherBytes;
    fs.writeFileSync(exe, exeBytes, { mode: 0o755 });
    if (app.signing) {
        console.log(`Signing ${path.join(app.out, app.name, exeName)}`);
        signExecutable(exe, app.signing, password, app.name);
    }
    fs.writeFileSync(path.join(dir, `${app.name}.lap`), lapText(app, platform));
    fs.mkdirSync(path.join(dir, 'lib'));
    for (const jar of app.jars) {
        fs.copyFileSync(jar, path.join(dir, 'lib', path.basename(jar)));
    }
    const describe = (file) => path.join(app.name, path.relative(dir, file));
    if (app.splash) {
        fs.copyFileSync(app.splash, path.join(dir, path.basename(app.splash)));
    }
    for (const extra of app.extras) {
        copyIntoApp(extra, path.join(dir, path.basename(path.resolve(extra))), platform.keepsLinks, describe);
    }
    if (app.runtime) {
        console.log('Bundling a Java runtime as jre/');
        bundleRuntime(app.runtime, path.join(dir, 'jre'), launcher, describe);
    }
}
