// The zip of an app's folder, as it is unpacked: every file with its mode (so that a Linux launcher stays
// executable), every folder, and every link the folder kept as a link (a Linux app's). Anything else is an error,
// never left out.
import fs from 'node:fs';
import path from 'node:path';

import yazl from 'yazl';

const linkMode = 0o120777;

export function zipFolder(folder, prefix, zipFile) {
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
            } else if (entry.isSymbolicLink()) {
                zip.addBuffer(Buffer.from(fs.readlinkSync(full)), name, { mode: linkMode, compress: false });
            } else {
                throw new Error(`${full} is neither a file, a folder nor a link: it cannot go into the zip`);
            }
        }
    };
    add(folder, prefix);
    zip.end();
    return new Promise((resolve, reject) => {
        const output = fs.createWriteStream(zipFile);
        output.on('close', resolve);
        output.on('error', reject);
        zip.on('error', reject);
        zip.outputStream.on('error', reject);
        zip.outputStream.pipe(output);
    });
}
