// Copies a folder the user names (a runtime, an added folder) into the app with its symbolic links settled: a
// jlink runtime's legal/ files, Debian's lib/security/cacerts, links in added folders. Windows has no use for
// links, and a link that leads out of the copied folder leads to a file of the packing machine: each such link
// becomes a copy of what it names. A Linux app keeps the links that stay inside the copied folder, made
// relative, so that each still leads to the same file in the copy. A link that leads nowhere is an error: no file
// is ever dropped.
import fs from 'node:fs';
import path from 'node:path';

import { UsageError, isInside } from './files.mjs';

// Copies source to target. keepLinks: whether links inside source stay links; describe(file) names a file of
// the copy in messages.
export function copyIntoApp(source, target, keepLinks, describe) {
    const root = fs.realpathSync(source);
    // from: a path below root whose folders are real (no link on the way); ancestors: the real folders being
    // copied, so that a link to one of them is refused instead of followed for ever.
    const copy = (from, to, ancestors, following) => {
        const stat = fs.lstatSync(from);
        if (stat.isSymbolicLink()) {
            const text = fs.readlinkSync(from);
            if (!fs.existsSync(from)) {
                throw new UsageError(`${describe(to)} is a link to ${text}, which does not exist: ` +
                    'a link that leads nowhere cannot be shipped');
            }
            const real = fs.realpathSync(from);
            if (keepLinks && !following && isInside(real, root)) {
                fs.symlinkSync(path.relative(path.dirname(from), real) || '.', to);
                return;
            }
            if (ancestors.has(real)) {
                throw new UsageError(`${describe(to)} is a link to ${text}, a folder that holds it: ` +
                    'a link loop cannot be copied');
            }
            copy(real, to, ancestors, true);
        } else if (stat.isDirectory()) {
            fs.mkdirSync(to);
            const inner = new Set(ancestors).add(from);
            for (const name of fs.readdirSync(from).sort()) {
                copy(path.join(from, name), path.join(to, name), inner, following);
            }
        } else if (stat.isFile()) {
            fs.copyFileSync(from, to);
            fs.chmodSync(to, stat.mode & 0o777);
        } else {
            throw new UsageError(`${describe(to)} is neither a file, a folder nor a link: it cannot be shipped`);
        }
    };
    copy(root, target, new Set(), false);
}
