#!/usr/bin/env node
// movra-pack: makes an application's folder from the Movra launcher, so that a Java program gets its own
// executable, icon, name and version without a compiler. Runs wherever Node.js does (Linux and Windows).
//
//   node movra-pack.mjs --name App --main-class com.acme.Main --jar app.jar [options] --out DIR
//
// Writes DIR/App/App.exe (App on Linux), DIR/App/App.lap, DIR/App/lib/ (the jars), DIR/App/jre/ when a runtime
// is bundled, and DIR/App.zip holding the folder.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import * as ResEdit from 'resedit';
import yazl from 'yazl';

import { InstallerInputError, installerApp, makeMsi, takeFileTypes } from './msi.mjs';

const usage = `usage: movra-pack --name NAME --main-class CLASS --jar JAR [--jar JAR ...] --out DIR [options]

  --name NAME            the application's name: NAME.exe, NAME.lap, the folder and the zip
  --main-class CLASS     the class whose main the launcher calls
  --jar JAR              a jar for the class path (repeat for each)
  --out DIR              where the folder and the zip are made
  --icon FILE.ico        the executable's icon (Windows)
  --version X.Y.Z.W      file and product version (1 to 4 numbers; default 1.0.0.0)
  --company TEXT         CompanyName
  --description TEXT     FileDescription (default: NAME)
  --copyright TEXT       LegalCopyright
  --console              the console launcher (MovraConsole64.exe) instead of the GUI one (Windows)
  --lap-line LINE        an extra line for the .lap (repeat for each)
  --runtime DIR          bundle a copy of this Java runtime as jre/
  --jlink JDK            bundle a runtime made by JDK's jlink ...
  --modules LIST         ... holding these modules (comma-separated; default java.base)
  --jmods DIR            ... from these module files (another platform's JDK jmods folder)
  --sign-cert FILE       sign the executable (Authenticode, with osslsigncode) with this certificate ...
  --sign-key FILE        ... and this private key
  --sign-password TEXT   ... whose password this is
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
    'lap-line': { type: 'string', multiple: true, default: [] },
    runtime: { type: 'string' },
    jlink: { type: 'string' },
    modules: { type: 'string', default: 'java.base' },
    jmods: { type: 'string' },
    'sign-cert': { type: 'string' },
    'sign-key': { type: 'string' },
    'sign-password': { type: 'string' },
    msi: { type: 'boolean', default: false },
    'per-user': { type: 'boolean', default: false },
    'desktop-shortcut': { type: 'boolean', default: false },
    'upgrade-code': { type: 'string' },
    service: { type: 'boolean', default: false },
    'launcher-dir': { type: 'string' },
    help: { type: 'boolean', default: false },
};

class UsageError extends Error {}

// The launcher programs a folder may hold, for each platform: the GUI one and the console one.
const platforms = [
    { name: 'windows', gui: 'MovraLauncher.exe', console: 'MovraConsole64.exe', exeSuffix: '.exe', separator: '\\' },
    { name: 'linux', gui: 'MovraLauncher', console: 'MovraLauncher', exeSuffix: '', separator: '/' },
];

// The options that only an installer reads.
const installerOptions = ['per-user', 'desktop-shortcut', 'upgrade-code', 'service'];

function parseCommandLine(argv) {
    let parsed;
    const { rest, fileTypes } = takeFileTypes(argv);
    try {
        parsed = parseArgs({ args: rest, options, strict: true, allowPositionals: false });
    } catch (error) {
        throw new UsageError(error.message);
    }
    const values = parsed.values;
    if (values.help) {
        return values;
    }
    for (const required of ['name', 'main-class', 'out']) {
        if (!values[required]) {
            throw new UsageError(`--${required} is required`);
        }
    }
    if (values.jar.length === 0) {
        throw new UsageError('at least one --jar is required');
    }
    if (!/^[^\\/:*?"<>|\x00-\x1f]+$/.test(values.name) || values.name.startsWith('.')) {
        throw new UsageError(`--name "${values.name}" cannot be a file name`);
    }
    const jarNames = values.jar.map((jar) => path.basename(jar));
    const twice = jarNames.find((name, index) => jarNames.indexOf(name) !== index);
    if (twice) {
        throw new UsageError(`two jars named ${twice}: lib/ holds one file of each name`);
    }
    if (values.runtime && values.jlink) {
        throw new UsageError('--runtime and --jlink exclude each other');
    }
    if (Boolean(values['sign-cert']) !== Boolean(values['sign-key'])) {
        throw new UsageError('--sign-cert and --sign-key go together');
    }
    values.versionNumbers = parseVersion(values.version);
    values.description ??= values.name;
    values.fileTypes = fileTypes;
    const installerOnly = installerOptions.find((name) => values[name]) ?? (fileTypes.length > 0 && 'file-type');
    if (installerOnly && !values.msi) {
        throw new UsageError(`--${installerOnly} is an installer's option: add --msi`);
    }
    return values;
}

// "1.2.3" gives [1, 2, 3, 0]: the four 16-bit numbers of a Windows version.
function parseVersion(text) {
    const parts = text.split('.');
    if (parts.length > 4 || !parts.every((part) => /^\d{1,5}$/.test(part) && Number(part) <= 65535)) {
        throw new UsageError(`--version "${text}" is not 1 to 4 numbers from 0 to 65535 separated by dots`);
    }
    return [...parts.map(Number), 0, 0, 0].slice(0, 4);
}

function requireFile(file, what) {
    if (!fs.existsSync(file) || !fs.statSync(file).isFile()) {
        throw new UsageError(`${what} ${file} is not a file`);
    }
}

function requireFolder(folder, what) {
    if (!fs.existsSync(folder) || !fs.statSync(folder).isDirectory()) {
        throw new UsageError(`${what} ${folder} is not a folder`);
    }
}

// The platform is the one whose GUI launcher lies in the launcher folder.
function findLauncher(launcherDir, wantConsole) {
    requireFolder(launcherDir, 'the launcher folder');
    const platform = platforms.find((p) => fs.existsSync(path.join(launcherDir, p.gui)));
    if (!platform) {
        throw new UsageError(`no launcher (${platforms.map((p) => p.gui).join(' or ')}) in ${launcherDir}`);
    }
    const program = path.join(launcherDir, wantConsole ? platform.console : platform.gui);
    requireFile(program, 'the launcher');
    return { platform, program };
}

function lapText(values, platform, bundled) {
    const sep = platform.separator;
    const lines = [
        `# Settings of ${values.name}, made by movra-pack.`,
        `movra.main.class=${values['main-class']}`,
        `movra.classpath.jars.dir=\${SELF_HOME}${sep}lib`,
    ];
    if (bundled) {
        lines.push(`movra.java.home.path=\${SELF_HOME}${sep}jre`);
    }
    lines.push(...values['lap-line']);
    const lineEnd = platform.name === 'windows' ? '\r\n' : '\n';
    return lines.join(lineEnd) + lineEnd;
}

// The icon, the version information and the names of the Windows executable, through resedit.
function brandExecutable(bytes, values, program) {
    let exe;
    try {
        exe = ResEdit.NtExecutable.from(bytes, { ignoreCert: true });
    } catch (error) {
        throw new Error(`cannot edit the resources of ${program} (${error.message}): ` +
            'use the launcher of the release package, which is stripped');
    }
    const resources = ResEdit.NtExecutableResource.from(exe);
    const english = 1033;
    if (values.icon) {
        const icon = ResEdit.Data.IconFile.from(fs.readFileSync(values.icon));
        if (icon.icons.length === 0) {
            throw new UsageError(`the icon ${values.icon} holds no image`);
        }
        const groups = ResEdit.Resource.IconGroupEntry.fromEntries(resources.entries);
        const groupId = groups.length > 0 ? groups[0].id : 1;
        ResEdit.Resource.IconGroupEntry.replaceIconsForResource(
            resources.entries, groupId, english, icon.icons.map((item) => item.data));
    }
    const [info] = ResEdit.Resource.VersionInfo.fromEntries(resources.entries);
    const versionInfo = info ?? ResEdit.Resource.VersionInfo.createEmpty();
    const language = { lang: english, codepage: 1200 };
    const versionText = values.versionNumbers.join('.');
    versionInfo.setFileVersion(...values.versionNumbers, english);
    versionInfo.setProductVersion(...values.versionNumbers, english);
    versionInfo.setStringValues(language, {
        ProductName: values.name,
        FileDescription: values.description,
        CompanyName: values.company,
        FileVersion: versionText,
        ProductVersion: versionText,
        InternalName: values.name,
        OriginalFilename: `${values.name}.exe`,
        LegalCopyright: values.copyright,
    });
    versionInfo.outputToResourceEntries(resources.entries);
    resources.outputResource(exe);
    return Buffer.from(exe.generate());
}

function signExecutable(file, values) {
    const unsigned = `${file}.unsigned`;
    fs.renameSync(file, unsigned);
    const args = ['sign', '-certs', values['sign-cert'], '-key', values['sign-key'], '-n', values.name,
        '-in', unsigned, '-out', file];
    if (values['sign-password']) {
        args.splice(5, 0, '-pass', values['sign-password']);
    }
    try {
        execFileSync('osslsigncode', args, { stdio: ['ignore', 'ignore', 'inherit'] });
    } catch (error) {
        throw new Error(`osslsigncode could not sign ${file}: ${error.message}`);
    } finally {
        fs.rmSync(unsigned, { force: true });
    }
}

function bundleRuntime(values, target) {
    if (values.runtime) {
        requireFolder(values.runtime, '--runtime');
        fs.cpSync(values.runtime, target, { recursive: true, verbatimSymlinks: true });
        return;
    }
    const jdk = values.jlink;
    const jlink = ['jlink.exe', 'jlink'].map((name) => path.join(jdk, 'bin', name)).find(fs.existsSync);
    if (!jlink) {
        throw new UsageError(`--jlink ${jdk} holds no bin/jlink`);
    }
    const args = ['--add-modules', values.modules, '--output', target, '--strip-debug', '--no-header-files',
        '--no-man-pages'];
    if (values.jmods) {
        requireFolder(values.jmods, '--jmods');
        args.unshift('--module-path', values.jmods);
    }
    execFileSync(jlink, args, { stdio: ['ignore', 'ignore', 'inherit'] });
}

// Every file below folder, under prefix in the zip, with its mode (so the Linux launcher stays executable).
function zipFolder(folder, prefix, zipFile) {
    const zip = new yazl.ZipFile();
    const add = (dir, inZip) => {
        for (const entry of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name < b.name ? -1 : 1)) {
            const full = path.join(dir, entry.name);
            const name = `${inZip}/${entry.name}`;
            if (entry.isDirectory()) {
                zip.addEmptyDirectory(name);
                add(full, name);
            } else if (entry.isFile()) {
                zip.addFile(full, name, { mode: fs.statSync(full).mode });
            }
        }
    };
    add(folder, prefix);
    zip.end();
    return new Promise((resolve, reject) => {
        const output = fs.createWriteStream(zipFile);
        output.on('close', resolve);
        output.on('error', reject);
        zip.outputStream.pipe(output);
    });
}

function makeAppFolder(values, platform, program, appDir) {
    const bundled = Boolean(values.runtime || values.jlink);
    const exe = path.join(appDir, values.name + platform.exeSuffix);
    const launcherBytes = fs.readFileSync(program);
    const exeBytes = platform.name === 'windows' ? brandExecutable(launcherBytes, values, program) : launcherBytes;
    fs.writeFileSync(exe, exeBytes, { mode: 0o755 });
    if (values['sign-cert']) {
        console.log(`Signing ${values.name + platform.exeSuffix}`);
        signExecutable(exe, values);
    }
    fs.writeFileSync(path.join(appDir, `${values.name}.lap`), lapText(values, platform, bundled));
    for (const jar of values.jar) {
        fs.copyFileSync(jar, path.join(appDir, 'lib', path.basename(jar)));
    }
    if (bundled) {
        console.log('Bundling a Java runtime as jre/');
        bundleRuntime(values, path.join(appDir, 'jre'));
    }
}

async function pack(values) {
    const launcherDir = values['launcher-dir'] ?? path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
    const { platform, program } = findLauncher(launcherDir, values.console);
    values.jar.forEach((jar) => requireFile(jar, '--jar'));
    if (values.icon) {
        requireFile(values.icon, '--icon');
    }
    if (platform.name !== 'windows' && (values.icon || values['sign-cert'] || values.msi)) {
        throw new UsageError('--icon, --sign-cert and --msi need the Windows launcher');
    }
    const exeName = values.name + platform.exeSuffix;
    const installer = values.msi ? installerApp(values, exeName, lapText(values, platform, false)) : undefined;

    const appDir = path.join(values.out, values.name);
    if (fs.existsSync(appDir)) {
        throw new UsageError(`${appDir} exists already: remove it or choose another --out`);
    }
    // Made under a temporary name and renamed at the end, so a failed run leaves no half-made folder.
    const partialDir = path.join(values.out, `.${values.name}.partial`);
    fs.rmSync(partialDir, { recursive: true, force: true });
    fs.mkdirSync(path.join(partialDir, 'lib'), { recursive: true });
    console.log(`Making ${appDir}`);
    const msiFile = path.join(values.out, `${values.name}.msi`);
    const partialMsi = path.join(values.out, `.${values.name}.msi.partial`);
    if (installer && fs.existsSync(msiFile)) {
        throw new UsageError(`${msiFile} exists already: remove it or choose another --out`);
    }
    try {
        makeAppFolder(values, platform, program, partialDir);
        if (installer) {
            makeInstaller(values, installer, partialDir, partialMsi);
        }
    } catch (error) {
        fs.rmSync(partialDir, { recursive: true, force: true });
        fs.rmSync(partialMsi, { force: true });
        throw error;
    }
    fs.renameSync(partialDir, appDir);
    const zipFile = path.join(values.out, `${values.name}.zip`);
    console.log(`Writing ${zipFile}`);
    await zipFolder(appDir, values.name, zipFile);
    if (installer) {
        fs.renameSync(partialMsi, msiFile);
    }
}

// The installer of the folder, made while the folder still has its temporary name, and signed like the executable.
function makeInstaller(values, installer, folder, msiFile) {
    console.log(`Writing ${path.join(values.out, `${values.name}.msi`)}`);
    makeMsi(installer, folder, msiFile, path.join(values.out, `.${values.name}.wxs`));
    if (values['sign-cert']) {
        signExecutable(msiFile, values);
    }
}

try {
    const values = parseCommandLine(process.argv.slice(2));
    if (values.help) {
        console.log(usage);
    } else {
        await pack(values);
    }
} catch (error) {
    console.error(`movra-pack: ${error.message}`);
    if (error instanceof UsageError || error instanceof InstallerInputError) {
        console.error("Run 'movra-pack --help' for the options.");
        process.exitCode = 2;
    } else {
        process.exitCode = 1;
    }
}
