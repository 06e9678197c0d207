'use strict';
// In-memory accounts, tokens and device codes of the demo service.

const crypto = require('node:crypto');

const STATES = ['NONE', 'PROVISIONING', 'ACTIVE', 'TRIALING', 'SUSPENDED', 'EXPIRED'];
const LOGIN_KEY_ANSWERS = ['nested', 'top-level', 'no-token'];
// Device codes avoid characters that are easy to misread (0/O, 1/I/L).
const CODE_ALPHABET = 'ABCDEFGHJKMNPQRSTUVWXYZ23456789';
const DAY_MS = 24 * 60 * 60 * 1000;

function randomToken(prefix) {
  return prefix + crypto.randomBytes(24).toString('base64url');
}

function randomCode() {
  const bytes = crypto.randomBytes(6);
  let code = '';
  for (const b of bytes) code += CODE_ALPHABET[b % CODE_ALPHABET.length];
  return code;
}

// The accounts every start and every reset begin with: one per subscription state.
function seedAccounts(now) {
  const iso = (days) => new Date(now + days * DAY_MS).toISOString();
  return [
    { id: 'active', loginKey: 'zelk_demo_active', displayName: 'Анна Демо', telegramId: 100000001,
      state: 'ACTIVE', expiresAt: iso(30), devicesUsed: 1, deviceLimit: 3, region: 'nl',
      referral: { code: 'ANNA42', link: 'https://t.me/rorivadu_dov?start=ref_ANNA42', invitedCount: 3, confirmedPurchases: 1 } },
    { id: 'trialing', loginKey: 'zelk_demo_trialing', displayName: 'Trial Tester', telegramId: 100000002,
      state: 'TRIALING', expiresAt: iso(3), devicesUsed: 0, deviceLimit: 1, region: 'de',
      referral: { code: 'TRIAL7', link: 'https://t.me/rorivadu_dov?start=ref_TRIAL7', invitedCount: 0, confirmedPurchases: 0 } },
    { id: 'provisioning', loginKey: 'zelk_demo_provisioning', displayName: 'Новый Клиент', telegramId: 100000003,
      state: 'PROVISIONING', expiresAt: iso(30), devicesUsed: 0, deviceLimit: 3, region: '',
      referral: { code: 'NEW003', link: null, invitedCount: null, confirmedPurchases: null } },
    // No display name: the page falls back to "TG " and the Telegram ID.
    { id: 'none', loginKey: 'zelk_demo_none', displayName: '', telegramId: 100000004,
      state: 'NONE', expiresAt: null, devicesUsed: null, deviceLimit: null, region: null,
      referral: { code: 'NONE04', link: null, invitedCount: 0, confirmedPurchases: 0 } },
    { id: 'suspended', loginKey: 'zelk_demo_suspended', displayName: 'Suspended User', telegramId: 100000005,
      state: 'SUSPENDED', expiresAt: iso(12), devicesUsed: 2, deviceLimit: 2, region: 'fi',
      referral: { code: 'SUSP05', link: 'https://t.me/rorivadu_dov?start=ref_SUSP05', invitedCount: 5, confirmedPurchases: 2 } },
    { id: 'expired', loginKey: 'zelk_demo_expired', displayName: 'Истёкший Аккаунт', telegramId: 100000006,
      state: 'EXPIRED', expiresAt: iso(-5), devicesUsed: 0, deviceLimit: 3, region: 'nl',
      referral: { code: 'EXPD06', link: 'https://t.me/rorivadu_dov?start=ref_EXPD06', invitedCount: 1, confirmedPurchases: 0 } },
  ];
}

class DemoError extends Error {
  constructor(status, code, message) {
    super(message || code);
    this.status = status;
    this.code = code;
  }
}

class AccountStore {
  constructor(config, now = () => Date.now()) {
    this.config = config; // { accessTtlMs, refreshGraceMs, deviceCodeTtlMs }
    this.now = now;
    this.reset();
  }

  reset() {
    this.accounts = new Map();
    this.byKey = new Map();
    this.access = new Map();   // access token -> { accountId, expiresAt, refreshToken }
    this.refresh = new Map();  // refresh token -> { accountId, revoked, successor, rotatedAt }
    this.devices = new Map();  // device token -> device login
    this.nextId = 1;
    for (const a of seedAccounts(this.now())) this.addAccount(a);
  }

  addAccount(fields) {
    for (const k of ['id', 'loginKey']) {
      if (fields[k] !== undefined && (typeof fields[k] !== 'string' || fields[k].trim() === '')) {
        throw new DemoError(400, 'VALIDATION_ERROR', `${k} must be non-empty text`);
      }
    }
    const id = fields.id || `acct-${this.nextId++}`;
    if (this.accounts.has(id)) throw new DemoError(409, 'ACCOUNT_EXISTS', `account ${id} exists`);
    const account = {
      id,
      loginKey: fields.loginKey || randomToken('zelk_'),
      displayName: '', telegramId: 200000000 + this.accounts.size,
      state: 'ACTIVE', expiresAt: new Date(this.now() + 30 * DAY_MS).toISOString(),
      devicesUsed: 0, deviceLimit: 3, region: 'nl',
      referral: { code: `REF${id.toUpperCase().replace(/[^A-Z0-9]/g, '')}`, link: null, invitedCount: 0, confirmedPurchases: 0 },
      subscriptionToken: crypto.randomBytes(12).toString('base64url'),
      subscriptionUrl: null,
      loginKeyAnswer: 'nested',
    };
    if (this.byKey.has(account.loginKey)) throw new DemoError(409, 'LOGIN_KEY_EXISTS', 'login key in use');
    this.accounts.set(id, account);
    this.byKey.set(account.loginKey, id);
    this.updateAccount(account, fields);
    return account;
  }

  // Applies the known fields of `fields`; unknown members are ignored.
  updateAccount(account, fields) {
    if (fields.state !== undefined) {
      if (!STATES.includes(fields.state)) throw new DemoError(400, 'VALIDATION_ERROR', `state must be one of ${STATES.join(', ')}`);
      account.state = fields.state;
    }
    if (fields.loginKeyAnswer !== undefined) {
      if (!LOGIN_KEY_ANSWERS.includes(fields.loginKeyAnswer)) {
        throw new DemoError(400, 'VALIDATION_ERROR', `loginKeyAnswer must be one of ${LOGIN_KEY_ANSWERS.join(', ')}`);
      }
      account.loginKeyAnswer = fields.loginKeyAnswer;
    }
    for (const k of ['displayName', 'telegramId', 'expiresAt', 'devicesUsed', 'deviceLimit', 'region', 'subscriptionUrl']) {
      if (fields[k] !== undefined) account[k] = fields[k];
    }
    if (fields.referral !== undefined) {
      account.referral = fields.referral === null ? null : { ...account.referral, ...fields.referral };
    }
    return account;
  }

  // An account by id or login key.
  find(ref) {
    if (typeof ref !== 'string' || ref === '') return null;
    const id = this.accounts.has(ref) ? ref : this.byKey.get(ref) || ref.toLowerCase();
    return this.accounts.get(id) || null;
  }

  defaultAccount() {
    return this.accounts.get('active') || this.accounts.values().next().value || null;
  }

  // ---- tokens

  issueTokens(accountId) {
    const accessToken = randomToken('zat_');
    const refreshToken = randomToken('zrt_');
    this.access.set(accessToken, { accountId, expiresAt: this.now() + this.config.accessTtlMs, refreshToken });
    this.refresh.set(refreshToken, { accountId, revoked: false, successor: null, rotatedAt: 0 });
    return { accessToken, refreshToken };
  }

  // The account behind an "Authorization: Bearer …" header, or a 401.
  authenticate(header) {
    const m = /^Bearer\s+(\S+)\s*$/i.exec(header || '');
    if (!m) throw new DemoError(401, 'UNAUTHORIZED', 'missing bearer token');
    const entry = this.access.get(m[1]);
    if (!entry) throw new DemoError(401, 'INVALID_TOKEN', 'access token not recognised');
    if (this.now() >= entry.expiresAt) throw new DemoError(401, 'TOKEN_EXPIRED', 'access token expired');
    const account = this.accounts.get(entry.accountId);
    if (!account) throw new DemoError(401, 'INVALID_TOKEN', 'account no longer exists');
    return { account, accessToken: m[1] };
  }

  // Rotates a refresh token: the old one stops working and a new pair is issued. Reuse of the
  // old token within the grace period answers the same new pair, so two requests that refresh
  // side by side with the same token both succeed.
  rotate(refreshToken) {
    const entry = typeof refreshToken === 'string' ? this.refresh.get(refreshToken) : undefined;
    if (!entry || entry.revoked || !this.accounts.has(entry.accountId)) {
      throw new DemoError(401, 'INVALID_REFRESH_TOKEN', 'refresh token not recognised');
    }
    if (entry.successor) {
      const within = this.now() - entry.rotatedAt < this.config.refreshGraceMs;
      const next = this.refresh.get(entry.successor.refreshToken);
      if (within && next && !next.revoked) return { ...entry.successor };
      throw new DemoError(401, 'INVALID_REFRESH_TOKEN', 'refresh token already used');
    }
    const pair = this.issueTokens(entry.accountId);
    entry.successor = pair;
    entry.rotatedAt = this.now();
    return { ...pair };
  }

  logout(accessToken, refreshToken) {
    const entry = this.access.get(accessToken);
    this.access.delete(accessToken);
    const r = typeof refreshToken === 'string' ? this.refresh.get(refreshToken) : undefined;
    if (r && entry && r.accountId === entry.accountId) r.revoked = true;
    if (entry) {
      const own = this.refresh.get(entry.refreshToken);
      if (own) own.revoked = true;
    }
  }

  // Makes access tokens answer 401 from now on: one token, or every token of an account.
  expireAccess({ accessToken, account }) {
    let n = 0;
    const acct = account !== undefined ? this.find(account) : null;
    if (account !== undefined && !acct) throw new DemoError(404, 'ACCOUNT_NOT_FOUND', `no account ${account}`);
    for (const [token, entry] of this.access) {
      if (token === accessToken || (acct && entry.accountId === acct.id)) {
        entry.expiresAt = this.now() - 1;
        n++;
      }
    }
    return n;
  }

  revokeRefresh({ refreshToken, account }) {
    let n = 0;
    const acct = account !== undefined ? this.find(account) : null;
    if (account !== undefined && !acct) throw new DemoError(404, 'ACCOUNT_NOT_FOUND', `no account ${account}`);
    for (const [token, entry] of this.refresh) {
      if (token === refreshToken || (acct && entry.accountId === acct.id)) {
        entry.revoked = true;
        n++;
      }
    }
    return n;
  }

  // ---- device login

  startDevice({ platform, deviceName }) {
    let code;
    do code = randomCode(); while (this.findDevice(code));
    const device = {
      token: randomToken('zdt_'), code,
      platform: typeof platform === 'string' ? platform : null,
      deviceName: typeof deviceName === 'string' ? deviceName : null,
      createdAt: this.now(), expiresAt: this.now() + this.config.deviceCodeTtlMs,
      status: 'PENDING', accountId: null,
    };
    this.devices.set(device.token, device);
    return device;
  }

  findDevice(code) {
    if (typeof code !== 'string') return null;
    const want = code.trim().toUpperCase();
    for (const d of this.devices.values()) if (d.code === want) return d;
    return null;
  }

  isExpired(device) {
    return this.now() >= device.expiresAt;
  }

  pendingDevices() {
    return [...this.devices.values()].filter((d) => d.status === 'PENDING' && !this.isExpired(d));
  }

  // What the bot does when a user sends "/login CODE".
  confirmDevice(code, accountRef) {
    const device = this.findDevice(code);
    if (!device) throw new DemoError(404, 'DEVICE_LOGIN_NOT_FOUND', `no code ${code}`);
    if (device.status !== 'PENDING') throw new DemoError(409, 'DEVICE_LOGIN_ALREADY_USED', `code ${device.code} already confirmed`);
    if (this.isExpired(device)) throw new DemoError(410, 'DEVICE_LOGIN_EXPIRED', `code ${device.code} expired`);
    const account = accountRef === undefined || accountRef === null || accountRef === ''
      ? this.defaultAccount() : this.find(String(accountRef));
    if (!account) throw new DemoError(404, 'ACCOUNT_NOT_FOUND', `no account ${accountRef}`);
    device.status = 'CONFIRMED';
    device.accountId = account.id;
    return { device, account };
  }

  expireDevice(code) {
    const device = this.findDevice(code);
    if (!device) throw new DemoError(404, 'DEVICE_LOGIN_NOT_FOUND', `no code ${code}`);
    device.expiresAt = this.now() - 1;
    return device;
  }

  // One poll of the launcher: pending, consumed (tokens handed over once), or an error.
  pollDevice(token) {
    const device = typeof token === 'string' ? this.devices.get(token) : undefined;
    if (!device) throw new DemoError(404, 'DEVICE_LOGIN_NOT_FOUND', 'device login not found');
    if (device.status === 'CONSUMED') throw new DemoError(409, 'DEVICE_LOGIN_ALREADY_USED', 'device login already used');
    if (this.isExpired(device)) throw new DemoError(410, 'DEVICE_LOGIN_EXPIRED', 'device login expired');
    if (device.status === 'PENDING') return { status: 'PENDING' };
    const account = this.accounts.get(device.accountId);
    if (!account) throw new DemoError(410, 'DEVICE_LOGIN_EXPIRED', 'account no longer exists');
    device.status = 'CONSUMED';
    return { status: 'CONSUMED', tokens: this.issueTokens(account.id), user: userOf(account) };
  }
}

function userOf(account) {
  return { id: account.id, displayName: account.displayName, telegramId: account.telegramId };
}

module.exports = { AccountStore, DemoError, STATES, userOf, randomToken };
