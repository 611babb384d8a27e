// The Windows executable's resources, through resedit: the icon, the version information and the manifest's
// identity and description, all the app's instead of the launcher's.
import fs from 'node:fs';

import * as ResEdit from 'resedit';

import { UsageError } from './files.mjs';

const english = 1033;
const manifestType = 24;

// Reads an .ico file, refusing one whose directory or images do not fit in the file (resedit would read past
// the end or keep a cut image).
export function readIcon(file) {
    const bytes = fs.readFileSync(file);
    const bad = (why) => new UsageError(`the icon ${file} is not a usable .ico file: ${why}`);
    if (bytes.length < 6 || bytes.readUInt16LE(0) !== 0 || bytes.readUInt16LE(2) !== 1) {
        throw bad('it does not begin with an icon header');
    }
    const count = bytes.readUInt16LE(4);
    if (count === 0) {
        throw bad('it holds no image');
    }
    if (bytes.length < 6 + 16 * count) {
        throw bad(`it ends inside its list of ${count} images`);
    }
    for (let index = 0; index < count; ++index) {
        const size = bytes.readUInt32LE(6 + 16 * index + 8);
        const offset = bytes.readUInt32LE(6 + 16 * index + 12);
        if (size === 0 || offset + size > bytes.length) {
            throw bad(`image ${index + 1} of ${count} is not all in the file (${bytes.length} bytes)`);
        }
    }
    try {
        return ResEdit.Data.IconFile.from(bytes);
    } catch (error) {
        throw bad(error.message);
    }
}

const xmlEscapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' };
const escapeXml = (text) => text.replace(/[&<>"']/g, (c) => xmlEscapes[c]);

// An assembly name is made of letters, digits, dots, hyphens and underscores: "Café Tool" gives "Caf.Tool".
function assemblyName(name) {
    return name.replace(/[^A-Za-z0-9_-]+/g, '.').replace(/^\.+|\.+$/g, '') || 'App';
}

// The manifest's own identity (its first assemblyIdentity, not a dependency's) and description.
function rebrandManifest(resources, app) {
    const entry = resources.entries.find((e) => e.type === manifestType);
    if (!entry) {
        return;
    }
    const text = Buffer.from(entry.bin).toString('utf8');
    const identity = /<assemblyIdentity\b[^>]*>/.exec(text);
    if (!identity) {
        return;
    }
    const newIdentity = identity[0]
        .replace(/\bname="[^"]*"/, `name="${escapeXml(assemblyName(app.name))}"`)
        .replace(/\bversion="[^"]*"/, `version="${app.versionNumbers.join('.')}"`);
    let branded = text.slice(0, identity.index) + newIdentity + text.slice(identity.index + identity[0].length);
    const description = `<description>${escapeXml(app.description)}</description>`;
    branded = /<description>[^<]*<\/description>/.test(branded)
        ? branded.replace(/<description>[^<]*<\/description>/, description)
        : branded.replace(newIdentity, `${newIdentity}\n  ${description}`);
    const bytes = Buffer.from(branded, 'utf8');
    entry.bin = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length);
}

function setVersionInfo(resources, app) {
    const [info] = ResEdit.Resource.VersionInfo.fromEntries(resources.entries);
    const versionInfo = info ?? ResEdit.Resource.VersionInfo.createEmpty();
    const language = { lang: english, codepage: 1200 };
    const versionText = app.versionNumbers.join('.');
    versionInfo.setFileVersion(...app.versionNumbers, english);
    versionInfo.setProductVersion(...app.versionNumbers, english);
    versionInfo.setStringValues(language, {
        ProductName: app.name,
        FileDescription: app.description,
        CompanyName: app.company,
        FileVersion: versionText,
        ProductVersion: versionText,
        InternalName: app.name,
        OriginalFilename: `${app.name}.exe`,
        LegalCopyright: app.copyright,
    });
    versionInfo.outputToResourceEntries(resources.entries);
}

// The launcher's bytes with the app's icon, version information and manifest.
export function brandExecutable(bytes, app, program) {
    let exe;
    try {
        exe = ResEdit.NtExecutable.from(bytes, { ignoreCert: true });
    } catch (error) {
        throw new Error(`cannot edit the resources of ${program} (${error.message}): ` +
            'use the launcher of the release package, which is stripped');
    }
    const resources = ResEdit.NtExecutableResource.from(exe);
    if (app.icon) {
        const icon = readIcon(app.icon);
        const groups = ResEdit.Resource.IconGroupEntry.fromEntries(resources.entries);
        const groupId = groups.length > 0 ? groups[0].id : 1;
        ResEdit.Resource.IconGroupEntry.replaceIconsForResource(
            resources.entries, groupId, english, icon.icons.map((item) => item.data));
    }
    setVersionInfo(resources, app);
    rebrandManifest(resources, app);
    resources.outputResource(exe);
    return Buffer.from(exe.generate());
}
