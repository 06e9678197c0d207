'use strict';
// The latest release the demo offers, its installer bytes and the signed release statement.
// The signing key in certs/ is TEST ONLY: only test builds trust it.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const DEFAULT_VERSION = '5.0.1';
const PRODUCT = 'vov.oduzizev.iviroduz';
const SIGNING_KEY_FILE = path.join(__dirname, 'certs', 'update-signing-key.pem');
// The platforms the demo has a release for, with the installer's file name on each.
const PLATFORMS = { WINDOWS: 'zelvo-vpn-setup.exe', LINUX: 'zelvo-vpn.deb' };

// The exact text the release key signs (docs/update-protocol.md).
function statementText({ product, platform, channel, version, size, sha256 }) {
  return `zelvo-vpn-release 2\nproduct ${product}\nplatform ${platform}\nchannel ${channel}\n` +
    `version ${version}\nsize ${size}\nsha256 ${sha256}\n`;
}

// The channel a version is published on unless a test says otherwise: pre-releases go to beta.
function channelOf(version) {
  return /^[^-]*-/.test(version) ? 'beta' : 'stable';
}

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
  // What the statement claims can differ from what is offered, for the refusal tests:
  //   statementVersion: the version signed (a rollback: an older statement under a newer label);
  //   product: the product named and signed; size, sha256: the size and digest named and signed;
  //   channel: the channel named and signed (default: beta for a pre-release, else stable);
  //   statementPlatform: the platform named and signed (default: the one asked for).
  // badSignature signs other bytes; signature replaces the signature; omitSignature leaves it out.
  set({ version = this.version, installer = null, badSignature = false, omitSignature = false,
    fileUrl = null, signature = null, statementVersion = null, product = null, size = null, sha256 = null,
    platforms = null, channel = null, statementPlatform = null } = {}) {
    if (typeof version !== 'string') throw new TypeError('version must be text');
    this.version = version;
    this.installer = installer || defaultInstaller(version);
    this.badSignature = Boolean(badSignature);
    this.omitSignature = Boolean(omitSignature);
    this.fileUrlOverride = fileUrl;
    this.signatureOverride = signature;
    this.statementVersion = statementVersion;
    this.product = product || PRODUCT;
    this.sizeOverride = size;
    this.sha256Override = sha256;
    this.channelOverride = channel;
    this.statementPlatform = statementPlatform;
    this.platforms = Array.isArray(platforms) ? platforms.filter((p) => p in PLATFORMS) : Object.keys(PLATFORMS);
    this.revision++;
  }

  has(platform) {
    return this.platforms.includes(platform);
  }

  installerPath(platform = 'WINDOWS') {
    return `/downloads/${this.revision}/${PLATFORMS[platform] || PLATFORMS.WINDOWS}`;
  }

  isInstallerPath(p) {
    return Object.keys(PLATFORMS).some((platform) => this.has(platform) && p === this.installerPath(platform));
  }

  claims(platform = 'WINDOWS') {
    return {
      product: this.product,
      platform: this.statementPlatform !== null ? this.statementPlatform : platform,
      channel: this.channelOverride !== null ? this.channelOverride : channelOf(this.version),
      version: this.version,
      size: this.sizeOverride !== null ? this.sizeOverride : this.installer.length,
      sha256: this.sha256Override !== null ? this.sha256Override
        : crypto.createHash('sha256').update(this.installer).digest('hex'),
    };
  }

  statement(platform = 'WINDOWS') {
    const c = this.claims(platform);
    return statementText({ ...c, version: this.statementVersion !== null ? this.statementVersion : c.version });
  }

  signature(platform = 'WINDOWS') {
    if (this.signatureOverride !== null) return this.signatureOverride;
    let bytes = Buffer.from(this.statement(platform), 'utf8');
    // A valid signature, but over other bytes: verification must fail.
    if (this.badSignature) bytes = Buffer.concat([bytes, Buffer.from('tampered\n')]);
    return crypto.sign(null, bytes, this.key).toString('base64');
  }

  answer(origin, platform = 'WINDOWS') {
    const a = {
      ...this.claims(platform),
      fileUrl: this.fileUrlOverride !== null ? this.fileUrlOverride : origin + this.installerPath(platform),
    };
    if (!this.omitSignature) a.signature = this.signature(platform);
    return a;
  }
}

module.exports = { Release, DEFAULT_VERSION, PRODUCT, statementText };
