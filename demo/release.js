'use strict';
// The latest release the demo offers, its installer bytes and their Ed25519 signature.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const DEFAULT_VERSION = '5.0.1';
const SIGNING_KEY_FILE = path.join(__dirname, 'certs', 'update-signing-key.pem');

// A stand-in installer: it installs nothing and only notes that it ran, with its arguments.
function defaultInstaller(version) {
  const shown = /^[0-9A-Za-z.+-]{1,40}$/.test(version) ? version : 'unknown';
  return Buffer.from(`#!/bin/sh
# Zelvo VPN demo installer ${shown} (TEST ONLY): installs nothing, notes that it ran.
log="\${TMPDIR:-/tmp}/zelvo-demo-installer.log"
printf '%s demo installer ${shown} ran with: %s\\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$*" >> "$log"
echo "Zelvo VPN demo installer ${shown}: nothing to install (arguments: $*)"
`);
}

class Release {
  constructor(keyPem = fs.readFileSync(SIGNING_KEY_FILE)) {
    this.key = crypto.createPrivateKey(keyPem);
    this.revision = 0;
    this.reset();
  }

  reset(version = DEFAULT_VERSION) {
    this.set({ version });
  }

  // version: any text (tests use odd ones); installer: Buffer or null for the default script.
  set({ version = this.version, installer = null, badSignature = false, omitSignature = false,
    fileUrl = null, signature = null } = {}) {
    if (typeof version !== 'string') throw new TypeError('version must be text');
    this.version = version;
    this.installer = installer || defaultInstaller(version);
    this.badSignature = Boolean(badSignature);
    this.omitSignature = Boolean(omitSignature);
    this.fileUrlOverride = fileUrl;
    this.signatureOverride = signature;
    this.revision++;
  }

  get installerPath() {
    return `/downloads/${this.revision}/zelvo-vpn-setup.sh`;
  }

  signature() {
    if (this.signatureOverride !== null) return this.signatureOverride;
    let bytes = this.installer;
    if (this.badSignature) {
      // A valid signature, but over other bytes: verification must fail.
      bytes = Buffer.concat([bytes, Buffer.from('\n# tampered\n')]);
    }
    return crypto.sign(null, bytes, this.key).toString('base64');
  }

  answer(origin) {
    const a = {
      platform: 'WINDOWS',
      version: this.version,
      fileUrl: this.fileUrlOverride !== null ? this.fileUrlOverride : origin + this.installerPath,
      size: this.installer.length,
      sha256: crypto.createHash('sha256').update(this.installer).digest('hex'),
    };
    if (!this.omitSignature) a.signature = this.signature();
    return a;
  }
}

module.exports = { Release, DEFAULT_VERSION };
