// The platforms an app can be made for, and the platform a program file was built for (read from its header).
import fs from 'node:fs';
import path from 'node:path';

import { UsageError, requireFile, requireFolder } from './files.mjs';

// The launcher programs a folder may hold, for each platform (the GUI one and the console one), and how an app
// for it is written: the executable's suffix, the separators of a path and of the class path, the line end.
export const platforms = [
    {
        name: 'windows', title: 'Windows', gui: 'MovraLauncher.exe', console: 'MovraConsole64.exe', exeSuffix: '.exe',
        separator: '\\', pathListSeparator: ';', lineEnd: '\r\n', keepsLinks: false,
    },
    {
        name: 'linux', title: 'Linux', gui: 'MovraLauncher', console: 'MovraLauncher', exeSuffix: '',
        separator: '/', pathListSeparator: ':', lineEnd: '\n', keepsLinks: true,
    },
];

const peMachines = { 0x8664: 'x64', 0x014c: 'x86', 0xaa64: 'ARM64' };
const elfMachines = { 62: 'x86-64', 3: 'x86', 183: 'AArch64', 40: 'ARM' };

// "Windows x64", "Linux x86-64", ... for a PE or ELF file; null for anything else.
export function binaryPlatform(file) {
    const header = Buffer.alloc(4096);
    const fd = fs.openSync(file, 'r');
    let length;
    try {
        length = fs.readSync(fd, header, 0, header.length, 0);
    } finally {
        fs.closeSync(fd);
    }
    if (length >= 20 && header.readUInt32BE(0) === 0x7f454c46) {
        const machine = header[5] === 2 ? header.readUInt16BE(18) : header.readUInt16LE(18);
        return { system: 'linux', title: `Linux ${elfMachines[machine] ?? `machine ${machine}`}` };
    }
    if (length >= 0x40 && header.toString('latin1', 0, 2) === 'MZ') {
        const pe = header.readUInt32LE(0x3c);
        if (pe + 6 <= length && header.readUInt32BE(pe) === 0x50450000) {
            const machine = header.readUInt16LE(pe + 4);
            const name = peMachines[machine] ?? `machine 0x${machine.toString(16)}`;
            return { system: 'windows', title: `Windows ${name}` };
        }
    }
    return null;
}

// The launcher folder's platform is the one whose GUI launcher lies in it.
export function findLauncher(launcherDir, wantConsole) {
    requireFolder(launcherDir, 'the launcher folder');
    const platform = platforms.find((p) => fs.existsSync(path.join(launcherDir, p.gui)));
    if (!platform) {
        throw new UsageError(`no launcher (${platforms.map((p) => p.gui).join(' or ')}) in ${launcherDir}`);
    }
    const program = path.join(launcherDir, wantConsole ? platform.console : platform.gui);
    requireFile(program, 'the launcher');
    const built = binaryPlatform(program);
    return { platform, program, title: built ? built.title : platform.title };
}
