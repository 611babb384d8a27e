// The Windows installer of an app folder: a WiX source written from the app's description and turned into an MSI
// by wixl (msitools), so that an installer can be made on any build host, Linux included.
//
// What the MSI does: installs the folder per machine (Program Files\<Company>\<App>) or per user
// (LocalAppData\Programs\<App>), adds a Start menu shortcut (and a desktop one when asked), an entry in Apps and
// Features, the file types asked for, and, for a console app run as a service, the service itself. Each build gets
// a new product code; the upgrade code is stable per app, so a later version replaces an earlier one and an
// earlier one refuses to install over a later one.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { UsageError, checkWindowsName } from './files.mjs';

// Windows Installer compares the first three numbers of ProductVersion, each within these limits.
const versionLimits = [255, 255, 65535];

// The product version: the first three numbers of the app's version (the fourth is not compared by Windows).
export function productVersion(versionNumbers) {
    versionNumbers.slice(0, 3).forEach((number, index) => {
        if (number > versionLimits[index]) {
            throw new UsageError(`--version ${versionNumbers.join('.')}: an installer's version has at most ` +
                `${versionLimits.join('.')} in its first three numbers`);
        }
    });
    return versionNumbers.slice(0, 3).join('.');
}

// A name-based UUID (version 5, RFC 4122) in the namespace of this packer: the same app name always gives the
// same upgrade code.
const upgradeCodeNamespace = Buffer.from('6d6f7672612d7061636b2d6d73690001', 'hex');
export function defaultUpgradeCode(appName) {
    const hash = crypto.createHash('sha1').update(upgradeCodeNamespace).update(appName, 'utf8').digest();
    hash[6] = (hash[6] & 0x0f) | 0x50;
    hash[8] = (hash[8] & 0x3f) | 0x80;
    const hex = hash.subarray(0, 16).toString('hex').toUpperCase();
    return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function parseUpgradeCode(text) {
    const code = text.replace(/^\{(.*)\}$/, '$1').toUpperCase();
    if (!/^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$/.test(code)) {
        throw new UsageError(`--upgrade-code "${text}" is not a GUID (XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX)`);
    }
    return code;
}

// "--file-type .cafe 'Café document'" as given: an extension of letters and digits, and what the type is called.
export function parseFileType(extension, description) {
    if (!/^\.[A-Za-z0-9_-]{1,32}$/.test(extension ?? '')) {
        throw new UsageError(`--file-type "${extension ?? ''}" is not an extension such as .cafe`);
    }
    if (!description || /[\x00-\x1f]/.test(description)) {
        throw new UsageError(`--file-type ${extension} needs the type's name after it ("My document")`);
    }
    return { extension: extension.slice(1).toLowerCase(), description };
}

// Takes each "--file-type EXT NAME" (two words after the option) out of the command line.
export function takeFileTypes(argv) {
    const rest = [];
    const fileTypes = [];
    for (let i = 0; i < argv.length; i++) {
        if (argv[i] === '--file-type') {
            fileTypes.push(parseFileType(argv[i + 1], argv[i + 2]));
            i += 2;
        } else {
            rest.push(argv[i]);
        }
    }
    return { rest, fileTypes };
}

// The service keys of the app's .lap that the installer registers, read as the launcher reads them.
// A key the installer cannot carry (Windows Installer's own tables hold no delayed start or recovery, and
// wixl writes no extension tables) is refused, naming the key, rather than dropped.
const serviceAccounts = {
    localsystem: 'LocalSystem', localservice: 'NT AUTHORITY\\LocalService',
    networkservice: 'NT AUTHORITY\\NetworkService',
};
const serviceKeys = [
    { key: 'movra.service.name', field: 'name' },
    { key: 'movra.service.display.name', field: 'displayName' },
    { key: 'movra.service.description', field: 'description' },
    { key: 'movra.service.start', field: 'start', value: (v) => ({ demand: 'demand', auto: 'auto' })[v] },
    { key: 'movra.service.account', field: 'account', value: (v) => serviceAccounts[v.toLowerCase()] },
    { key: 'movra.service.dependencies', field: 'dependencies',
        value: (v) => v.split(',').map((name) => name.trim()).filter(Boolean) },
    { key: 'movra.service.restart.delay', field: 'restart', value: () => undefined },
    { key: 'movra.service.restart.reset', field: 'restart', value: () => undefined },
    { key: 'movra.service.restart.on.error.exit', field: 'restart', value: () => undefined },
];

export function serviceFromLap(lapText) {
    const service = { start: 'demand', account: 'LocalSystem', dependencies: [] };
    for (const line of lapText.split(/\r?\n/)) {
        const match = /^\s*([^#=\s][^=]*?)\s*=(.*)$/.exec(line);
        const row = match && serviceKeys.find((entry) => entry.key === match[1]);
        if (row) {
            const text = match[2].trim();
            const value = row.value ? row.value(text) : text;
            if (value === undefined) {
                throw new UsageError(`--service: the installer cannot register ${row.key}=${text}; ` +
                    'leave it out of the .lap given to --msi, or register the service with the app\'s -install');
            }
            service[row.field] = value;
        }
    }
    return service.name ? service : undefined;
}

const escapeXml = (text) => String(text).replace(/[<>&"']/g,
    (c) => ({ '<': '&lt;', '>': '&gt;', '&': '&amp;', '"': '&quot;', "'": '&apos;' })[c]);

// wixl's preprocessor reads every "$" of the source: "$(...)" is a variable (an environment variable of the packing
// machine, or an error), and a "$" before anything else is dropped; "$$" does not escape "$(". The value of a
// variable is not read again, so each "$" of the app's text is written as this variable, which holds one.
const dollarVariable = '$(var.MovraDollar)';
const dollarDefinition = '<?define MovraDollar = "$" ?>\n';
const escapeWix = (text) => escapeXml(text).replace(/\$/g, dollarVariable);

function attributes(fields) {
    return Object.entries(fields).filter(([, value]) => value !== undefined && value !== '')
        .map(([name, value]) => ` ${name}="${escapeWix(value)}"`).join('');
}

// Text for a column Windows Installer formats (a registry key or value, a shortcut's target, a service's name):
// there "[...]" names a property, a file or an environment variable and "{...}" groups, so each bracket and
// brace is written as the escape "[\x]", which stands for the character itself.
const formatted = (text) => text?.replace(/[[\]{}]/g, (c) => `[\\${c}]`);

// A string registry value through a column that reads a leading "#" as a number ("#1") or an expandable string
// ("#%"); "##" stands for one "#".
const registryString = (text) => formatted(text).replace(/^#/, '##');

// An identifier WiX accepts (letters, digits, '_', '.'; at most 72 characters), the same for the same path.
function identifier(prefix, relative) {
    return `${prefix}_${crypto.createHash('sha1').update(relative).digest('hex').slice(0, 32)}`;
}

// The folder's files and sub-folders, sorted, as a tree of { name, relative, files, folders }.
function folderTree(root, relative = '') {
    const node = { name: path.basename(relative), relative, files: [], folders: [] };
    const entries = fs.readdirSync(path.join(root, relative), { withFileTypes: true })
        .sort((a, b) => (a.name < b.name ? -1 : 1));
    for (const entry of entries) {
        const inner = relative ? `${relative}/${entry.name}` : entry.name;
        if (entry.isDirectory()) {
            node.folders.push(folderTree(root, inner));
        } else if (entry.isFile()) {
            node.files.push(inner);
        } else {
            throw new UsageError(`${path.join(root, inner)} is neither a file nor a folder`);
        }
    }
    return node;
}

// One component per file (its key path), so each file is installed, repaired and removed on its own.
function componentsXml(app, root, node, indent, componentIds) {
    const pad = ' '.repeat(indent);
    let xml = '';
    for (const relative of node.files) {
        const componentId = identifier('c', relative);
        componentIds.push(componentId);
        const isExe = relative === app.exeName;
        const fileId = isExe ? 'AppExe' : identifier('f', relative);
        xml += `${pad}<Component Id="${componentId}" Guid="*" Win64="yes">\n`;
        xml += `${pad}  <File${attributes({ Id: fileId, Source: relative, KeyPath: 'yes' })}/>\n`;
        if (isExe) {
            xml += exeExtrasXml(app, pad + '  ');
        }
        xml += `${pad}</Component>\n`;
    }
    for (const folder of node.folders) {
        xml += `${pad}<Directory${attributes({ Id: identifier('d', folder.relative), Name: folder.name })}>\n`;
        xml += componentsXml(app, root, folder, indent + 2, componentIds);
        xml += `${pad}</Directory>\n`;
    }
    return xml;
}

// What belongs to the executable's component: its file types and its service.
function exeExtrasXml(app, pad) {
    let xml = '';
    for (const type of app.fileTypes) {
        const progId = `${app.progIdBase}.${type.extension}`;
        xml += `${pad}<ProgId${attributes({ Id: progId, Description: registryString(type.description) })}>\n`;
        xml += `${pad}  <Extension Id="${type.extension}">\n`;
        xml += `${pad}    <Verb Id="open" Command="Open" TargetFile="AppExe" Argument="&quot;%1&quot;"/>\n`;
        xml += `${pad}  </Extension>\n`;
        xml += `${pad}</ProgId>\n`;
    }
    if (app.service) {
        const service = app.service;
        xml += `${pad}<ServiceInstall${attributes({
            Id: 'AppService', Name: formatted(service.name),
            DisplayName: formatted(service.displayName ?? service.name), Description: formatted(service.description),
            Type: 'ownProcess', Start: service.start, ErrorControl: 'normal',
            Account: service.account, Vital: 'yes',
        })}>\n`;
        for (const dependency of service.dependencies) {
            xml += `${pad}  <ServiceDependency${attributes({ Id: formatted(dependency) })}/>\n`;
        }
        xml += `${pad}</ServiceInstall>\n`;
        xml += `${pad}<ServiceControl${attributes({
            Id: 'AppServiceControl', Name: formatted(service.name), Stop: 'both', Remove: 'uninstall', Wait: 'yes',
        })}/>\n`;
        // The event source the launcher's own registration adds, so the service's reports read in the Event Viewer.
        const source = `SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\${formatted(service.name)}`;
        xml += `${pad}<RegistryValue${attributes({
            Root: 'HKLM', Key: source, Name: 'EventMessageFile', Type: 'string', Value: '[#AppExe]',
        })}/>\n`;
        xml += `${pad}<RegistryValue${attributes({
            Root: 'HKLM', Key: source, Name: 'TypesSupported', Type: 'integer', Value: '7',
        })}/>\n`;
    }
    return xml;
}

// The app's key under the user's: its values stand for the components that have no file to be their key path.
const userKey = (app) => `Software\\${formatted(app.company || app.name)}\\${formatted(app.name)}`;

// A component of the folder it is written in, whose key path is a value id under the user's app key; holds xml.
function userComponentXml(app, id, xml, pad) {
    return `${pad}<Component Id="${id}" Guid="*" Win64="yes">\n${xml}` +
        `${pad}  <RegistryValue${attributes({
            Root: 'HKCU', Key: userKey(app), Name: id, Type: 'integer', Value: '1', KeyPath: 'yes',
        })}/>\n` +
        `${pad}</Component>\n`;
}

// A shortcut's component (a shortcut cannot be a key path).
function shortcutXml(app, id, pad) {
    return userComponentXml(app, id, `${pad}  <Shortcut${attributes({
        Id: `${id}Link`, Name: app.name, Description: app.description, Target: `[INSTALLDIR]${formatted(app.exeName)}`,
        WorkingDirectory: 'INSTALLDIR', Icon: 'AppIcon.exe',
    })}/>\n`, pad);
}

// The company's folder under Program Files holds the app's folder alone: the uninstall removes it when empty.
const companyFolderXml = (app, pad) => userComponentXml(app, 'CompanyFolderRemoval',
    `${pad}  <RemoveFolder Id="RemoveCompanyFolder" On="uninstall"/>\n`, pad);

// The WiX source of the installer for the app folder at root; file sources are relative to root.
export function wixSource(app, root) {
    const componentIds = [];
    const files = componentsXml(app, root, folderTree(root), 12, componentIds);
    const installFolder = app.perUser
        ? '      <Directory Id="LocalAppDataFolder">\n        <Directory Id="ProgramsFolder" Name="Programs">\n' +
          `          <Directory${attributes({ Id: 'INSTALLDIR', Name: app.name })}>\n${files}` +
          '          </Directory>\n        </Directory>\n      </Directory>\n'
        : '      <Directory Id="ProgramFiles64Folder">\n' +
          `        <Directory${attributes({ Id: 'CompanyFolder', Name: app.company || app.name })}>\n` +
          `          <Directory${attributes({ Id: 'INSTALLDIR', Name: app.name })}>\n${files}` +
          `          </Directory>\n${companyFolderXml(app, '          ')}        </Directory>\n      </Directory>\n`;
    if (!app.perUser) {
        componentIds.push('CompanyFolderRemoval');
    }
    const shortcuts = [['StartMenuShortcut', 'ProgramMenuFolder']];
    if (app.desktopShortcut) {
        shortcuts.push(['DesktopShortcut', 'DesktopFolder']);
    }
    const shortcutFolders = shortcuts.map(([id, folder]) =>
        `      <Directory Id="${folder}">\n${shortcutXml(app, id, '        ')}      </Directory>\n`).join('');
    componentIds.push(...shortcuts.map(([id]) => id));
    const componentRefs = componentIds.map((id) => `      <ComponentRef Id="${id}"/>\n`).join('');
    return '<?xml version="1.0" encoding="utf-8"?>\n' + dollarDefinition +
        '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">\n' +
        `  <Product${attributes({
            Id: '*', Name: app.name, Manufacturer: app.company || app.name, Version: app.productVersion,
            UpgradeCode: app.upgradeCode, Language: '1033', Codepage: '65001',
        })}>\n` +
        `    <Package${attributes({
            InstallerVersion: '500', Compressed: 'yes', InstallScope: app.perUser ? 'perUser' : 'perMachine',
            Description: app.description, Manufacturer: app.company || app.name,
        })}/>\n` +
        '    <Media Id="1" Cabinet="app.cab" EmbedCab="yes"/>\n' +
        `    <MajorUpgrade${attributes({
            DowngradeErrorMessage: `A newer version of ${formatted(app.name)} is already installed. ` +
                'Uninstall it first to install this one.',
        })}/>\n` +
        `    <Icon Id="AppIcon.exe"${attributes({ SourceFile: app.exeName })}/>\n` +
        '    <Property Id="ARPPRODUCTICON" Value="AppIcon.exe"/>\n' +
        '    <Directory Id="TARGETDIR" Name="SourceDir">\n' +
        installFolder + shortcutFolders +
        '    </Directory>\n' +
        `    <Feature Id="Application" Level="1"${attributes({ Title: app.name })}>\n${componentRefs}    </Feature>\n` +
        '  </Product>\n</Wix>\n';
}

// What the installer adds to the app's description, from the packer's options; lapText is the app's .lap.
export function describeInstaller(app, values, fileTypes, lapText) {
    const installer = {
        name: app.name,
        company: app.company,
        description: app.description,
        exeName: `${app.name}.exe`,
        productVersion: productVersion(app.versionNumbers),
        upgradeCode: values['upgrade-code'] ? parseUpgradeCode(values['upgrade-code']) : defaultUpgradeCode(app.name),
        perUser: values['per-user'],
        desktopShortcut: values['desktop-shortcut'],
        fileTypes,
        progIdBase: app.name.replace(/[^A-Za-z0-9]/g, '') || 'App',
    };
    if (!installer.perUser && app.company) {
        // Installed per machine, the app's folder is Program Files\<company>\<name>.
        checkWindowsName(app.company, '--company', 'folder');
    }
    if (values.service) {
        if (!app.console) {
            throw new UsageError('--service needs --console: only the console launcher runs as a service');
        }
        if (installer.perUser) {
            throw new UsageError('--service and --per-user exclude each other: a service is installed per machine');
        }
        installer.service = serviceFromLap(lapText);
        if (!installer.service) {
            throw new UsageError('--service needs movra.service.name in the .lap (--lap-line movra.service.name=...)');
        }
    }
    return installer;
}

// Writes msiFile for the app folder at root, through the WiX source file source (removed afterwards).
export function makeMsi(app, root, msiFile, source) {
    fs.writeFileSync(source, wixSource(app, root));
    try {
        // wixl reads file names in the locale's encoding: UTF-8 whatever the caller's locale.
        execFileSync('wixl', ['-a', 'x64', '-o', path.resolve(msiFile), path.resolve(source)], {
            cwd: root, stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, LC_ALL: 'C.UTF-8' },
        });
    } catch (error) {
        if (error.code === 'ENOENT') {
            throw new UsageError('--msi needs wixl (Debian package wixl): apt-get install wixl');
        }
        throw new Error(`wixl could not make ${msiFile}: ${String(error.stderr ?? error.message).trim()}`);
    } finally {
        fs.rmSync(source, { force: true });
    }
}
