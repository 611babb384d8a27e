#!/usr/bin/env node
// movra-pack: makes an application's folder from the Movra launcher, so that a Java program gets its own
// executable, icon, name and version without a compiler. Runs wherever Node.js 18 or later does (Linux and
// Windows).
//
//   node movra-pack.mjs --name App --main-class com.acme.Main --jar app.jar [options] --out DIR
//
// Writes DIR/App/App.exe (App on Linux), DIR/App/App.lap, DIR/App/lib/ (the jars), DIR/App/jre/ when a runtime
// is bundled, DIR/App.zip holding the folder, and with --msi DIR/App.msi, a Windows installer of it.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { buildAppFolder } from './src/app-folder.mjs';
import {
    UsageError, checkWindowsName, isInside, missingFolders, requireFile, requireFolder,
} from './src/files.mjs';
import { describeInstaller, makeMsi, takeFileTypes } from './src/installer.mjs';
import { findLauncher } from './src/platforms.mjs';
import { checkRuntime } from './src/runtime.mjs';
import { readSigningPassword, signExecutable } from './src/signing.mjs';
import { readIcon } from './src/windows-exe.mjs';
import { zipFolder } from './src/zip.mjs';

const usage = `usage: movra-pack --name NAME --main-class CLASS --jar JAR [--jar JAR ...] --out DIR [options]

  --name NAME            the application's name: NAME.exe, NAME.lap, the folder and the zip
  --main-class CLASS     the class whose main the launcher calls
  --jar JAR              a jar for the class path (repeat for each, in class path order)
  --out DIR              where the folder and the zip are made
  --icon FILE.ico        the executable's icon (Windows)
  --version X.Y.Z.W      file and product version (1 to 4 numbers; default 1.0.0.0)
  --company TEXT         CompanyName (with --msi also the publisher and, per machine, the folder above the app's)
  --description TEXT     FileDescription (default: NAME)
  --copyright TEXT       LegalCopyright
  --console              the console launcher (MovraConsole64.exe) instead of the GUI one (Windows)
  --min-java-version V   the lowest Java version the app runs on (movra.min.java.version)
  --max-java-version V   the highest Java version the app runs on (movra.max.java.version)
  --java-download-url U  the page offered when no Java fits (movra.java.download.url)
  --jvm-option OPTION    a Java VM option, such as -Xmx512m (repeat for each)
  --splash IMAGE         a splash image (PNG, GIF or JPEG), copied into the app (movra.splash)
  --add PATH             a file or folder copied into the app's folder (repeat for each)
  --lap-line LINE        an extra line for the .lap (repeat for each)
  --runtime DIR          bundle a copy of this Java runtime as jre/
  --jlink JDK            bundle a runtime made by JDK's jlink ...
  --modules LIST         ... holding these modules (comma-separated; default java.base)
  --jmods DIR            ... from these module files (another platform's JDK jmods folder)
  --sign-cert FILE       sign the executable and the installer (Authenticode, with osslsigncode) with this PEM
                         certificate and --sign-key, or with this PKCS#12 file (.pfx, .p12) alone
  --sign-key FILE        the PEM certificate's private key
  --sign-password-env V  the key's password is in the environment variable V ...
  --sign-password-file F ... or in the file F (its last line end not counted)
  --sign-timestamp URL   an RFC 3161 time-stamp authority, so that the signature outlives the certificate
  --msi                  also make NAME.msi, a Windows installer of the folder (needs wixl)
  --per-user             ... installed for the current user (LocalAppData\\Programs) instead of per machine
  --desktop-shortcut     ... with a desktop shortcut beside the Start menu one
  --upgrade-code GUID    ... the app's upgrade code (default: derived from NAME; keep it for every version)
  --file-type EXT NAME   ... opening files of type EXT (.cafe) named NAME with the app (repeat for each)
  --service              ... registering the console app as the service its .lap names
  --launcher-dir DIR     the folder holding the launcher programs (default: the one above this tool)
  --help                 this text`;

const options = {
    name: { type: 'string' },
    'main-class': { type: 'string' },
    jar: { type: 'string', multiple: true, default: [] },
    out: { type: 'string' },
    icon: { type: 'string' },
    version: { type: 'string', default: '1.0.0.0' },
    company: { type: 'string', default: '' },
    description: { type: 'string' },
    copyright: { type: 'string', default: '' },
    console: { type: 'boolean', default: false },
    'min-java-version': { type: 'string' },
    'max-java-version': { type: 'string' },
    'java-download-url': { type: 'string' },
    'jvm-option': { type: 'string', multiple: true, default: [] },
    splash: { type: 'string' },
    add: { type: 'string', multiple: true, default: [] },
    'lap-line': { type: 'string', multiple: true, default: [] },
    runtime: { type: 'string' },
    jlink: { type: 'string' },
    modules: { type: 'string', default: 'java.base' },
    jmods: { type: 'string' },
    'sign-cert': { type: 'string' },
    'sign-key': { type: 'string' },
    'sign-password': { type: 'string' },
    'sign-password-env': { type: 'string' },
    'sign-password-file': { type: 'string' },
    'sign-timestamp': { type: 'string' },
    msi: { type: 'boolean', default: false },
    'per-user': { type: 'boolean', default: false },
    'desktop-shortcut': { type: 'boolean', default: false },
    'upgrade-code': { type: 'string' },
    service: { type: 'boolean', default: false },
    'launcher-dir': { type: 'string' },
    help: { type: 'boolean', default: false },
};

// "--lap-line -Xmx512m": a value option takes the next argument whatever it begins with, as getopt does.
function joinOptionValues(argv) {
    const joined = [];
    for (let i = 0; i < argv.length; ++i) {
        const option = /^--([^=]+)$/.exec(argv[i]);
        if (option && options[option[1]]?.type === 'string' && i + 1 < argv.length) {
            joined.push(`${argv[i]}=${argv[++i]}`);
        } else {
            joined.push(argv[i]);
        }
    }
    return joined;
}

function checkName(name) {
    checkWindowsName(name, '--name', 'file');
    if (name.startsWith('.')) {
        throw new UsageError(`--name "${name}" cannot be a file name: it begins with "."`);
    }
}

// A Java class name: identifiers separated by dots (or slashes), as Java's own rules for identifiers have them.
const javaIdentifier = '[\\p{L}\\p{Nl}\\p{Sc}\\p{Pc}][\\p{L}\\p{Nl}\\p{Sc}\\p{Pc}\\p{Mn}\\p{Mc}\\p{Nd}]*';
const javaClassName = new RegExp(`^${javaIdentifier}(?:[./]${javaIdentifier})*$`, 'u');

// A value the .lap holds as written: the launcher trims lines, ends them at a line break and continues one that
// ends with ^.
function checkLapValue(value, what) {
    if (/[\r\n]/.test(value)) {
        throw new UsageError(`${what} "${value}" holds a line break, which a .lap line cannot`);
    }
    if (/^[ \t]|[ \t]$/.test(value)) {
        throw new UsageError(`${what} "${value}" begins or ends with a blank, which the launcher would drop`);
    }
    if (value.endsWith('^')) {
        throw new UsageError(`${what} "${value}" ends with ^, which continues a .lap line`);
    }
    return value;
}

function checkJavaVersion(value, option) {
    if (value !== undefined && !/^\d+(?:[._-]\d+)*$/.test(value)) {
        throw new UsageError(`--${option} "${value}" is not a Java version (such as 17, 1.8 or 1.8.0_301)`);
    }
    return value;
}

function checkWebAddress(value, option) {
    if (value === undefined) {
        return value;
    }
    let url = null;
    try {
        url = new URL(value);
    } catch {
        // refused below
    }
    if (!url || !['http:', 'https:'].includes(url.protocol)) {
        throw new UsageError(`--${option} "${value}" is not an http:// or https:// address`);
    }
    return checkLapValue(value, `--${option}`);
}

// "1.2.3" gives [1, 2, 3, 0]: the four 16-bit numbers of a Windows version.
function parseVersion(text) {
    const parts = text.split('.');
    if (parts.length > 4 || !parts.every((part) => /^\d{1,5}$/.test(part) && Number(part) <= 65535)) {
        throw new UsageError(`--version "${text}" is not 1 to 4 numbers from 0 to 65535 separated by dots`);
    }
    return [...parts.map(Number), 0, 0, 0].slice(0, 4);
}

function signingOf(values) {
    if (values['sign-password'] !== undefined) {
        throw new UsageError('--sign-password is not taken: a password on a command line is seen by other users ' +
            'of the machine; use --sign-password-env or --sign-password-file');
    }
    const cert = values['sign-cert'];
    const pkcs12 = cert !== undefined && /\.(pfx|p12)$/i.test(cert);
    if (pkcs12 && values['sign-key']) {
        throw new UsageError(`--sign-key does not go with the PKCS#12 file ${cert}, which holds the key`);
    }
    if (!pkcs12 && Boolean(cert) !== Boolean(values['sign-key'])) {
        throw new UsageError('--sign-cert and --sign-key go together');
    }
    const signingOnly = ['sign-password-env', 'sign-password-file', 'sign-timestamp'].filter((o) => values[o]);
    if (!cert) {
        if (signingOnly.length > 0) {
            throw new UsageError(`--${signingOnly[0]} goes with --sign-cert`);
        }
        return null;
    }
    if (values['sign-password-env'] && values['sign-password-file']) {
        throw new UsageError('--sign-password-env and --sign-password-file exclude each other');
    }
    return {
        pkcs12: pkcs12 ? cert : undefined,
        cert: pkcs12 ? undefined : cert,
        key: values['sign-key'],
        passwordEnv: values['sign-password-env'],
        passwordFile: values['sign-password-file'],
        timestamp: checkWebAddress(values['sign-timestamp'], 'sign-timestamp'),
    };
}

function runtimeOf(values) {
    if (values.runtime && values.jlink) {
        throw new UsageError('--runtime and --jlink exclude each other');
    }
    if (values.jmods && !values.jlink) {
        throw new UsageError('--jmods goes with --jlink, whose jlink links those module files');
    }
    if (values.runtime) {
        return { copy: values.runtime };
    }
    return values.jlink ? { jlink: values.jlink, modules: values.modules, jmods: values.jmods } : null;
}

// The files the app's folder holds beside the executable, the .lap, lib/ and jre/: two of one name, or one
// named like those, would overwrite each other (names compared as Windows does, ignoring case).
function checkExtraNames(app) {
    const taken = new Map([[`${app.name}.exe`, 'the executable'], [app.name, 'the executable'],
        [`${app.name}.lap`, 'the .lap'], ['lib', 'the jars\' folder'], ['jre', 'the runtime\'s folder']]
        .map(([name, what]) => [name.toLowerCase(), what]));
    for (const [file, option] of [[app.splash, 'splash'], ...app.extras.map((extra) => [extra, 'add'])]) {
        if (!file) {
            continue;
        }
        const name = path.basename(path.resolve(file));
        const clash = taken.get(name.toLowerCase());
        if (clash) {
            throw new UsageError(`--${option} ${file}: the app's folder holds ${clash} under the name ${name}`);
        }
        taken.set(name.toLowerCase(), file);
    }
}

// The options that only an installer reads.
const installerOptions = ['per-user', 'desktop-shortcut', 'upgrade-code', 'service'];

// The installer's part of the app's description, or null without --msi.
function installerOf(app, values, fileTypes) {
    if (!values.msi) {
        const installerOnly = installerOptions.find((name) => values[name]) ?? (fileTypes.length > 0 && 'file-type');
        if (installerOnly) {
            throw new UsageError(`--${installerOnly} is an installer's option: add --msi`);
        }
        return null;
    }
    return describeInstaller(app, values, fileTypes, app.lapLines.join('\n'));
}

// The app's description, from the command line: everything an output form needs, checked.
function describeApp(values, fileTypes) {
    for (const required of ['name', 'main-class', 'out']) {
        if (!values[required]) {
            throw new UsageError(`--${required} is required`);
        }
    }
    if (values.jar.length === 0) {
        throw new UsageError('at least one --jar is required');
    }
    checkName(values.name);
    if (!javaClassName.test(values['main-class'])) {
        throw new UsageError(`--main-class "${values['main-class']}" is not a Java class name ` +
            '(such as com.acme.Main)');
    }
    const jarNames = values.jar.map((jar) => path.basename(jar).toLowerCase());
    const twice = jarNames.findIndex((name, index) => jarNames.indexOf(name) !== index);
    if (twice >= 0) {
        throw new UsageError(`two jars named ${path.basename(values.jar[twice])}: lib/ holds one file of each name`);
    }
    values['jvm-option'].forEach((option) => {
        if (!option.startsWith('-')) {
            throw new UsageError(`--jvm-option "${option}" does not begin with "-" (a VM option such as -Xmx512m)`);
        }
        checkLapValue(option, '--jvm-option');
    });
    if (values.splash && !/\.(png|gif|jpe?g)$/i.test(values.splash)) {
        throw new UsageError(`--splash ${values.splash} is not a PNG, GIF or JPEG image, which Java's splash ` +
            'screen shows');
    }
    const app = {
        name: values.name,
        mainClass: values['main-class'],
        jars: values.jar,
        out: values.out,
        icon: values.icon,
        versionNumbers: parseVersion(values.version),
        company: values.company,
        description: values.description ?? values.name,
        copyright: values.copyright,
        console: values.console,
        minJavaVersion: checkJavaVersion(values['min-java-version'], 'min-java-version'),
        maxJavaVersion: checkJavaVersion(values['max-java-version'], 'max-java-version'),
        downloadUrl: checkWebAddress(values['java-download-url'], 'java-download-url'),
        jvmOptions: values['jvm-option'],
        splash: values.splash,
        extras: values.add,
        lapLines: values['lap-line'],
        runtime: runtimeOf(values),
        signing: signingOf(values),
        launcherDir: values['launcher-dir'] ?? path.join(path.dirname(fileURLToPath(import.meta.url)), '..'),
    };
    checkExtraNames(app);
    app.installer = installerOf(app, values, fileTypes);
    return app;
}

// The checks of the files the app is made of, and those that depend on the launcher's platform.
function checkInputs(app, launcher) {
    const { platform } = launcher;
    app.jars.forEach((jar) => requireFile(jar, '--jar'));
    const separators = platform.name === 'windows' ? ';' : ':;';
    for (const jar of app.jars) {
        const name = path.basename(jar);
        if ([...separators].some((c) => name.includes(c))) {
            throw new UsageError(`--jar ${jar}: a jar whose name holds "${separators[0]}" cannot be on a class path`);
        }
        checkLapValue(name, '--jar');
    }
    if (platform.name !== 'windows' && (app.icon || app.signing || app.installer)) {
        throw new UsageError('--icon, --sign-cert and --msi need the Windows launcher');
    }
    if (app.icon) {
        requireFile(app.icon, '--icon');
        readIcon(app.icon);
    }
    if (app.splash) {
        requireFile(app.splash, '--splash');
        checkLapValue(path.basename(app.splash), '--splash');
    }
    for (const extra of app.extras) {
        if (!fs.existsSync(extra)) {
            throw new UsageError(`--add ${extra} is neither a file nor a folder`);
        }
    }
    for (const [folder, option] of [[app.runtime?.copy, 'runtime'], ...app.extras.map((extra) => [extra, 'add'])]) {
        if (folder && isInside(app.out, folder)) {
            throw new UsageError(`--${option} ${folder} holds the --out folder ${app.out}, which cannot be copied ` +
                'into itself');
        }
    }
    if (app.runtime?.copy) {
        requireFolder(app.runtime.copy, '--runtime');
        checkRuntime(app.runtime.copy, launcher, `--runtime ${app.runtime.copy}`);
    }
    if (app.signing) {
        for (const file of [app.signing.pkcs12, app.signing.cert, app.signing.key].filter(Boolean)) {
            requireFile(file, file === app.signing.key ? '--sign-key' : '--sign-cert');
        }
    }
}

// Makes the folder and the zip under temporary names and renames them at the end, so that a failed run leaves
// nothing behind: no half-made folder or zip, and no --out folder it created.
async function pack(app) {
    const launcher = findLauncher(app.launcherDir, app.console);
    checkInputs(app, launcher);
    const password = app.signing ? readSigningPassword(app.signing) : null;
    const appDir = path.join(app.out, app.name);
    const zipFile = path.join(app.out, `${app.name}.zip`);
    const msiFile = path.join(app.out, `${app.name}.msi`);
    for (const made of app.installer ? [appDir, zipFile, msiFile] : [appDir, zipFile]) {
        if (fs.existsSync(made)) {
            throw new UsageError(`${made} exists already: remove it or choose another --out`);
        }
    }
    const createdFolders = missingFolders(app.out);
    const existing = createdFolders.length > 0 ? path.dirname(createdFolders[0]) : app.out;
    requireFolder(existing, `--out ${app.out}:`);
    const partialDir = path.join(app.out, `.${app.name}.partial`);
    const partialZip = path.join(app.out, `.${app.name}.zip.partial`);
    const partialMsi = path.join(app.out, `.${app.name}.msi.partial`);
    fs.rmSync(partialDir, { recursive: true, force: true });
    console.log(`Making ${appDir}`);
    try {
        fs.mkdirSync(partialDir, { recursive: true });
        buildAppFolder(app, launcher, partialDir, password);
        console.log(`Writing ${zipFile}`);
        await zipFolder(partialDir, app.name, partialZip);
        if (app.installer) {
            console.log(`Writing ${msiFile}`);
            makeMsi(app.installer, partialDir, partialMsi, path.join(app.out, `.${app.name}.wxs`));
            if (app.signing) {
                console.log(`Signing ${msiFile}`);
                signExecutable(partialMsi, app.signing, password, app.name);
            }
        }
        fs.renameSync(partialDir, appDir);
        fs.renameSync(partialZip, zipFile);
        if (app.installer) {
            fs.renameSync(partialMsi, msiFile);
        }
    } catch (error) {
        fs.rmSync(partialDir, { recursive: true, force: true });
        fs.rmSync(partialZip, { force: true });
        fs.rmSync(partialMsi, { force: true });
        for (const folder of createdFolders.reverse().filter((dir) => fs.existsSync(dir))) {
            fs.rmdirSync(folder);
        }
        throw error;
    }
}

try {
    const { rest, fileTypes } = takeFileTypes(process.argv.slice(2));
    const values = parseArgs({ args: joinOptionValues(rest), options, strict: true, allowPositionals: false }).values;
    if (values.help) {
        console.log(usage);
    } else {
        await pack(describeApp(values, fileTypes));
    }
} catch (error) {
    const usageError = error instanceof UsageError || error.code?.startsWith?.('ERR_PARSE_ARGS');
    console.error(`movra-pack: ${error.message}`);
    if (usageError) {
        console.error("Run 'movra-pack --help' for the options.");
    }
    process.exitCode = usageError ? 2 : 1;
}
