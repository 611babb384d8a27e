// Checks of the files and folders the user names, and the one error kind that means "the input is wrong".
import fs from 'node:fs';
import path from 'node:path';

// Bad input: the packer exits 2 with the message and a hint to --help.
export class UsageError extends Error {}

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
