// Authenticode signing with osslsigncode: a PEM certificate and key, or a PKCS#12 file; the key's password read
// from an environment variable or a file and handed over in a private file (never on a command line, never
// printed); optionally an RFC 3161 timestamp, so that the signature outlives the certificate.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { UsageError } from './files.mjs';

// The password the signing options name, or null; read before anything is made. A file's last line end is not
// part of the password (echo and editors add one).
export function readSigningPassword(signing) {
    if (signing.passwordEnv) {
        const value = process.env[signing.passwordEnv];
        if (value === undefined) {
            throw new UsageError(`--sign-password-env ${signing.passwordEnv}: that environment variable is not set`);
        }
        return value;
    }
    if (signing.passwordFile) {
        try {
            return fs.readFileSync(signing.passwordFile, 'utf8').replace(/\r?\n$/, '');
        } catch (error) {
            throw new UsageError(`--sign-password-file ${signing.passwordFile} cannot be read (${error.code})`);
        }
    }
    return null;
}

// Signs file in place; name is the program name the signature shows.
export function signExecutable(file, signing, password, name) {
    const unsigned = `${file}.unsigned`;
    fs.renameSync(file, unsigned);
    const keyArgs = signing.pkcs12 ? ['-pkcs12', signing.pkcs12] : ['-certs', signing.cert, '-key', signing.key];
    const args = ['sign', ...keyArgs, '-n', name];
    if (signing.timestamp) {
        args.push('-ts', signing.timestamp);
    }
    let secretDir = null;
    try {
        if (password !== null) {
            secretDir = fs.mkdtempSync(path.join(os.tmpdir(), 'movra-pack-'));
            const secret = path.join(secretDir, 'password');
            fs.writeFileSync(secret, password, { mode: 0o600 });
            args.push('-readpass', secret);
        }
        args.push('-in', unsigned, '-out', file);
        execFileSync('osslsigncode', args, { stdio: ['ignore', 'ignore', 'inherit'] });
    } catch (error) {
        const why = error.code === 'ENOENT' ? 'osslsigncode is not on the path'
            : error.status != null ? `osslsigncode exit code ${error.status}` : error.code ?? 'failed';
        throw new Error(`could not sign ${file}: ${why}`);
    } finally {
        if (secretDir) {
            fs.rmSync(secretDir, { recursive: true, force: true });
        }
        fs.rmSync(unsigned, { force: true });
    }
}
