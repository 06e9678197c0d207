'use strict';
// The service's signed origin list (docs/service-origins.md), signed with the demo's release key.
// The key in certs/ is TEST ONLY: only test builds trust it.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { PRODUCT } = require('./release');

const SIGNING_KEY_FILE = path.join(__dirname, 'certs', 'update-signing-key.pem');
// The issue time the demo signs unless a test sets another (2026-12-01T00:00:00Z).
const DEFAULT_ISSUED = 1796083200;

// The exact text the release key signs.
function originsStatement({ product, issued, origins }) {
  return `zelvo-vpn-origins 1\nproduct ${product}\nissued ${issued}\n` + origins.map((o) => `origin ${o}\n`).join('');
}

class OriginList {
  constructor(keyPem = fs.readFileSync(SIGNING_KEY_FILE)) {
    this.key = crypto.createPrivateKey(keyPem);
    this.set();
  }

  // origins: the list to sign (null: the service's own origins); the rest changes what is signed or
  // sent, for the refusal tests: product, issued, badSignature (signs other bytes), signature
  // (sent instead), statement (sent instead of the signed text).
  set({ origins = null, product = PRODUCT, issued = DEFAULT_ISSUED, badSignature = false, signature = null,
    statement = null } = {}) {
    if (origins !== null && !(Array.isArray(origins) && origins.every((o) => typeof o === 'string'))) {
      throw new TypeError('origins must be a list of texts');
    }
    Object.assign(this, { origins, product, issued, badSignature, signature, statement });
  }

  answer(ownOrigins) {
    const signed = originsStatement({ product: this.product, issued: this.issued, origins: this.origins || ownOrigins });
    let bytes = Buffer.from(signed, 'utf8');
    if (this.badSignature) bytes = Buffer.concat([bytes, Buffer.from('tampered\n')]);
    return {
      statement: this.statement !== null ? this.statement : signed,
      signature: this.signature !== null ? this.signature : crypto.sign(null, bytes, this.key).toString('base64'),
    };
  }
}

module.exports = { OriginList, originsStatement, DEFAULT_ISSUED };
