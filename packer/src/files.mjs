// Checks of the files and folders the user names, and the one error kind that means "the input is wrong".
import fs from 'node:fs';
import path from 'node:path';

// Bad input: the packer exits 2 with the message and a hint to --help.
export class UsageError extends Error {}

// Names Windows keeps for devices, with any extension ("CON", "nul.txt"), and names it changes (a trailing dot
// or blank is dropped).
const reservedName = /^(CON|PRN|AUX|NUL|COM[0-9¹²³]|LPT[0-9¹²³]|CONIN\$|CONOUT\$)(\..*)?$/i;

// Refuses what Windows cannot hold as a file or folder name (kind), naming the character at fault.
export function checkWindowsName(name, option, kind) {
    const refused = /[\\/:*?"<>|\x00-\x1f]/.exec(name);
    if (refused) {
        const character = refused[0] < ' '
            ? `the control character U+${refused[0].charCodeAt(0).toString(16).toUpperCase().padStart(4, '0')}`
            : `"${refused[0]}"`;
        throw new UsageError(`${option} "${name}" cannot be a ${kind} name: Windows refuses ${character} in one`);
    }
    if (reservedName.test(name)) {
        throw new UsageError(`${option} "${name}" cannot be a ${kind} name: Windows keeps it for a device`);
    }
    if (/[. ]$/.test(name)) {
        throw new UsageError(`${option} "${name}" cannot be a ${kind} name: Windows drops a trailing dot or blank`);
    }
}

export function requireFile(file, what) {
    if (!fs.existsSync(file) || !fs.statSync(file).isFile()) {
        throw new UsageError(`${what} ${file} is not a file`);
    }
}

export function requireFolder(folder, what) {
    if (!fs.existsSync(folder) || !fs.statSync(folder).isDirectory()) {
        throw new UsageError(`${what} ${folder} is not a folder`);
    }
}

// The folders mkdir -p would create for folder, outermost first, so that a failed run can remove exactly those.
export function missingFolders(folder) {
    const missing = [];
    for (let dir = path.resolve(folder); !fs.existsSync(dir); dir = path.dirname(dir)) {
        missing.unshift(dir);
        if (path.dirname(dir) === dir) {
            break;
        }
    }
    return missing;
}

// True when file is folder or lies below it (both resolved, links not followed).
export function isInside(file, folder) {
    const relative = path.relative(path.resolve(folder), path.resolve(file));
    return relative === '' || (!relative.startsWith('..') && !path.isAbsolute(relative));
}
