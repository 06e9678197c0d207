'use strict';
// The demo service: a local HTTPS implementation of the Zelvo VPN service API, with a page to
// confirm login codes (as the Telegram bot would) and test-only control endpoints.

const fs = require('node:fs');
const https = require('node:https');
const net = require('node:net');
const path = require('node:path');
const { AccountStore, DemoError, STATES, userOf } = require('./accounts');
const { Release } = require('./release');
const { OriginList } = require('./origin-list');
const { renderHome } = require('./home');

const HOST = '127.0.0.1';
const CERT_DIR = path.join(__dirname, 'certs');
const API_BODY_LIMIT = 1 << 20;
const CONTROL_BODY_LIMIT = 16 << 20;
const REQUEST_LOG_LIMIT = 2000;
// What an origin does with a new connection: serve it, hold it open without a byte (a blocked
// address as a censor drops it), or reset it at once.
const ORIGIN_MODES = ['answer', 'drop', 'reset'];

const DEFAULT_CONFIG = Object.freeze({
  accessTtlMs: 15 * 60 * 1000,
  refreshGraceMs: 10 * 1000,
  deviceCodeTtlMs: 10 * 60 * 1000,
});

const DEFAULT_ERROR_CODES = {
  400: 'BAD_REQUEST', 401: 'UNAUTHORIZED', 403: 'FORBIDDEN', 404: 'NOT_FOUND', 409: 'CONFLICT',
  410: 'GONE', 429: 'RATE_LIMITED', 500: 'INTERNAL_ERROR', 502: 'BAD_GATEWAY', 503: 'UNAVAILABLE',
};

// Origins allowed to call the API from a page: the launcher's own origin (its scheme under
// WebKitGTK, the plain-http virtual host under WebView2), and pages served from this machine (the
// page tests serve the page on a loopback port).
const LAUNCHER_ORIGINS = ['zelvo://localhost', 'http://zelvo.localhost'];
const LOOPBACK_ORIGIN = /^https?:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?$/;
function allowedOrigin(origin, extra) {
  if (typeof origin !== 'string' || origin === '') return null;
  if (LAUNCHER_ORIGINS.includes(origin) || extra.includes(origin) || LOOPBACK_ORIGIN.test(origin)) return origin;
  return null;
}

function sendJson(res, status, value, headers = {}) {
  const body = value === undefined ? '' : JSON.stringify(value);
  res.writeHead(status, {
    ...(body ? { 'Content-Type': 'application/json; charset=utf-8' } : {}),
    'Content-Length': Buffer.byteLength(body),
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(body);
}

function sendError(res, err) {
  if (err instanceof DemoError) {
    sendJson(res, err.status, { error: { code: err.code, message: err.message } });
  } else {
    sendJson(res, 500, { error: { code: 'INTERNAL_ERROR', message: String(err && err.message || err) } });
  }
}

const DEVICE_PLATFORMS = ['WINDOWS', 'LINUX'];

function objectBody(body) {
  if (body === undefined) return {};
  if (body === null || typeof body !== 'object' || Array.isArray(body)) {
    throw new DemoError(400, 'BAD_REQUEST', 'body must be a JSON object');
  }
  return body;
}

function requireText(body, key) {
  const v = body[key];
  if (typeof v !== 'string' || v.trim() === '') throw new DemoError(400, 'VALIDATION_ERROR', `${key} is required`);
  return v;
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size <= limit) chunks.push(c); // the rest is read and dropped, then refused
    });
    req.on('end', () => {
      if (size > limit) reject(new DemoError(413, 'PAYLOAD_TOO_LARGE', 'request body too large'));
      else resolve(Buffer.concat(chunks));
    });
    req.on('error', reject);
  });
}

function parseBody(buf, contentType) {
  if (buf.length === 0) return undefined;
  const text = buf.toString('utf8');
  if (/^application\/x-www-form-urlencoded/i.test(contentType || '')) {
    return Object.fromEntries(new URLSearchParams(text));
  }
  try {
    return JSON.parse(text);
  } catch {
    return text; // kept as text for the request log; handlers that need an object refuse it
  }
}

function pathMatches(pattern, p) {
  return pattern.endsWith('*') ? p.startsWith(pattern.slice(0, -1)) : p === pattern;
}

class DemoService {
  constructor({ log = () => {}, config = {}, extraOrigins = [], releaseVersion } = {}) {
    this.log = log;
    this.extraOrigins = extraOrigins;
    this.initialConfig = { ...DEFAULT_CONFIG, ...config };
    this.config = { ...this.initialConfig };
    this.store = new AccountStore(this.config);
    this.initialReleaseVersion = releaseVersion;
    this.release = new Release();
    if (releaseVersion) this.release.reset(releaseVersion);
    this.rules = [];
    this.nextRuleId = 1;
    this.requests = [];
    this.seq = 0;
    this.held = new Set();   // responses a rule keeps open
    this.timers = new Set(); // pending delayed answers
    this.originList = new OriginList();
    this.port = null;
    // The service's origins: each a listener of its own whose connections the one HTTPS server
    // serves while the origin answers.
    this.listeners = [];
    this.server = https.createServer({
      cert: fs.readFileSync(path.join(CERT_DIR, 'server.pem')),
      key: fs.readFileSync(path.join(CERT_DIR, 'server-key.pem')),
    }, (req, res) => this.handle(req, res));
  }

  get origin() {
    return `https://${HOST}:${this.port}`;
  }

  get origins() {
    return this.listeners.map((l) => `https://${HOST}:${l.port}`);
  }

  // Listens on `port` (the first origin) and on each of `morePorts` (further origins).
  async listen(port = 8443, morePorts = []) {
    for (const p of [port, ...morePorts]) await this.listenOn(p);
    this.port = this.listeners[0].port;
    return this.origin;
  }

  listenOn(port) {
    const entry = { port: null, mode: 'answer', sockets: new Set(), held: new Set(), connections: 0 };
    entry.server = net.createServer((socket) => this.accept(entry, socket));
    return new Promise((resolve, reject) => {
      entry.server.once('error', reject);
      entry.server.listen(port, HOST, () => {
        entry.server.off('error', reject);
        entry.port = entry.server.address().port;
        this.listeners.push(entry);
        resolve(entry);
      });
    });
  }

  accept(entry, socket) {
    entry.connections++;
    socket.on('error', () => {});
    if (entry.mode === 'reset') return socket.resetAndDestroy();
    if (entry.mode === 'drop') {
      entry.held.add(socket);
      socket.on('close', () => entry.held.delete(socket));
      return socket.pause();
    }
    entry.sockets.add(socket);
    socket.on('close', () => entry.sockets.delete(socket));
    this.server.emit('connection', socket);
  }

  // Sets what origin `index` (0: the first) does from now on; connections it already served are cut,
  // so a client's pooled connection meets the new behaviour too.
  // `answered`: a promise of the control request's own answer being sent, so a change made through
  // the origin it changes still reaches its caller.
  setOriginMode(index, mode, answered = Promise.resolve()) {
    const entry = this.listeners[index];
    if (!entry) throw new DemoError(404, 'NOT_FOUND', `no origin ${index}`);
    if (!ORIGIN_MODES.includes(mode)) throw new DemoError(400, 'VALIDATION_ERROR', `mode must be one of ${ORIGIN_MODES.join(', ')}`);
    entry.mode = mode;
    const cut = [...(mode !== 'answer' ? entry.sockets : []), ...(mode !== 'drop' ? entry.held : [])];
    answered.then(() => { for (const socket of cut) socket.destroy(); });
    return this.originStates();
  }

  originStates() {
    // connections: how many a client opened there since the start, answered or not.
    return this.listeners.map((l, index) => ({ index, origin: `https://${HOST}:${l.port}`, mode: l.mode, connections: l.connections }));
  }

  close() {
    this.releaseHeld();
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    for (const l of this.listeners) {
      for (const socket of [...l.sockets, ...l.held]) socket.destroy();
      l.server.close();
    }
    return new Promise((resolve) => {
      this.server.close(() => resolve());
      this.server.closeAllConnections();
    });
  }

  releaseHeld() {
    for (const res of this.held) res.destroy();
    this.held.clear();
  }

  reset() {
    this.releaseHeld();
    Object.assign(this.config, this.initialConfig);
    this.store.reset();
    this.release.reset(this.initialReleaseVersion || undefined);
    this.rules = [];
    this.requests = [];
    this.originList.set();
    for (const l of this.listeners) {
      l.mode = 'answer';
      for (const socket of l.held) socket.destroy();
    }
  }

  // ---- request handling

  async handle(req, res) {
    const started = Date.now();
    const url = new URL(req.url, 'https://127.0.0.1');
    const p = url.pathname;
    const isControl = p === '/__test' || p.startsWith('/__test/');
    const origin = allowedOrigin(req.headers.origin, this.extraOrigins);
    res.setHeader('Vary', 'Origin');
    if (origin) {
      res.setHeader('Access-Control-Allow-Origin', origin);
      res.setHeader('Access-Control-Expose-Headers', 'Retry-After');
    }
    res.on('finish', () => {
      if (!isControl) this.log(`${req.method} ${req.url} -> ${res.statusCode} (${Date.now() - started} ms)`);
    });

    let body;
    try {
      const buf = await readBody(req, isControl ? CONTROL_BODY_LIMIT : API_BODY_LIMIT);
      body = parseBody(buf, req.headers['content-type']);
    } catch (err) {
      if (!res.destroyed) sendError(res, err);
      return;
    }

    if (!isControl) {
      this.requests.push({
        seq: ++this.seq, time: new Date().toISOString(), origin: `https://${HOST}:${req.socket.localPort}`, method: req.method, path: p,
        query: Object.fromEntries(url.searchParams), headers: { ...req.headers }, body: body === undefined ? null : body,
        remotePort: req.socket.remotePort,
      });
      if (this.requests.length > REQUEST_LOG_LIMIT) this.requests.shift();
    }

    if (req.method === 'OPTIONS') return this.preflight(req, res, origin);

    try {
      if (isControl) return this.control(req, res, p, url, body);
      const rule = this.takeRule(req.method, p);
      if (rule) return this.applyRule(rule, req, res, url, body);
      this.route(req, res, url, body);
    } catch (err) {
      sendError(res, err);
    }
  }

  preflight(req, res, origin) {
    if (!req.headers['access-control-request-method']) {
      res.writeHead(204, { Allow: 'GET, POST, OPTIONS', 'Content-Length': 0 });
      return res.end();
    }
    if (!origin) {
      return sendJson(res, 403, { error: { code: 'ORIGIN_NOT_ALLOWED', message: 'origin not allowed' } });
    }
    const headers = {
      'Access-Control-Allow-Methods': 'GET, POST, OPTIONS',
      'Access-Control-Allow-Headers': 'Content-Type, Authorization',
      'Access-Control-Max-Age': '600',
      'Content-Length': 0,
    };
    if (req.headers['access-control-request-private-network'] === 'true') {
      headers['Access-Control-Allow-Private-Network'] = 'true';
    }
    res.writeHead(204, headers);
    res.end();
  }

  takeRule(method, p) {
    const i = this.rules.findIndex((r) => (!r.method || r.method === method) && pathMatches(r.path, p));
    if (i < 0) return null;
    const rule = this.rules[i];
    rule.hits++;
    if (rule.remaining !== null && --rule.remaining <= 0) this.rules.splice(i, 1);
    return rule;
  }

  applyRule(rule, req, res, url, body) {
    const act = () => {
      if (res.destroyed) return;
      if (rule.hang === true) {
        this.held.add(res);
        res.on('close', () => this.held.delete(res));
        return;
      }
      if (rule.hang === 'body') {
        // The head and a first piece of the body, then nothing more.
        this.held.add(res);
        res.on('close', () => this.held.delete(res));
        res.writeHead(rule.status || 200, { 'Content-Type': 'application/octet-stream', 'Content-Length': 1 << 20 });
        res.write(Buffer.alloc(1024, 0x23));
        return;
      }
      if (rule.status === null) {
        try { return this.route(req, res, url, body); } catch (err) { return sendError(res, err); }
      }
      const headers = { ...rule.headers };
      if (rule.status === 429 && !Object.keys(headers).some((h) => h.toLowerCase() === 'retry-after')) {
        headers['Retry-After'] = '1';
      }
      if (rule.rawBody !== null) {
        res.writeHead(rule.status, {
          'Content-Type': rule.contentType || 'text/plain; charset=utf-8',
          'Content-Length': Buffer.byteLength(rule.rawBody), 'Cache-Control': 'no-store', ...headers,
        });
        return res.end(rule.rawBody);
      }
      const value = rule.body !== undefined ? rule.body
        : { error: { code: DEFAULT_ERROR_CODES[rule.status] || `HTTP_${rule.status}`, message: 'set by a test rule' } };
      sendJson(res, rule.status, value === null ? undefined : value, headers);
    };
    if (rule.delayMs > 0) {
      const t = setTimeout(() => { this.timers.delete(t); act(); }, rule.delayMs);
      this.timers.add(t);
    } else {
      act();
    }
  }

  route(req, res, url, body) {
    const p = url.pathname;
    const m = req.method;
    const api = p.startsWith('/api/v1/') ? p.slice('/api/v1'.length) : null;
    const only = (method) => {
      if (m !== method) throw Object.assign(new DemoError(405, 'METHOD_NOT_ALLOWED', `use ${method}`), { allow: method });
    };
    try {
      switch (api) {
        case '/auth/device/start': {
          only('POST');
          const b = objectBody(body);
          // The launcher's builds name their own platform; the bot lists the device by its name.
          if (b.platform !== undefined && !DEVICE_PLATFORMS.includes(b.platform)) {
            throw new DemoError(400, 'VALIDATION_ERROR', `platform must be one of ${DEVICE_PLATFORMS.join(', ')}`);
          }
          if (b.deviceName !== undefined && (typeof b.deviceName !== 'string' || b.deviceName.length > 100)) {
            throw new DemoError(400, 'VALIDATION_ERROR', 'deviceName must be a text of at most 100 characters');
          }
          const d = this.store.startDevice(b);
          this.log(`login code ${d.code} issued (${d.deviceName || 'unnamed device'}); confirm it here or at ${this.origin}/`);
          return sendJson(res, 200, { token: d.token, code: d.code, expiresIn: Math.round(this.config.deviceCodeTtlMs / 1000) });
        }
        case '/auth/device/poll': {
          only('POST');
          return sendJson(res, 200, this.store.pollDevice(objectBody(body).token));
        }
        case '/auth/login-key': {
          only('POST');
          const key = requireText(objectBody(body), 'key').trim();
          const account = this.store.byKey.has(key) ? this.store.accounts.get(this.store.byKey.get(key)) : null;
          if (!account) throw new DemoError(400, 'INVALID_LOGIN_KEY', 'login key not recognised');
          return sendJson(res, 200, this.loginKeyAnswer(account));
        }
        case '/auth/refresh': {
          only('POST');
          const tokens = this.store.rotate(objectBody(body).refreshToken);
          return sendJson(res, 200, { tokens });
        }
        case '/auth/logout': {
          only('POST');
          const { accessToken } = this.store.authenticate(req.headers.authorization);
          this.store.logout(accessToken, objectBody(body).refreshToken);
          res.writeHead(204, { 'Content-Length': 0, 'Cache-Control': 'no-store' });
          return res.end();
        }
        case '/me': {
          only('GET');
          const { account } = this.store.authenticate(req.headers.authorization);
          return sendJson(res, 200, userOf(account));
        }
        case '/vpn/status': {
          only('GET');
          const { account: a } = this.store.authenticate(req.headers.authorization);
          return sendJson(res, 200, {
            state: a.state, expiresAt: a.expiresAt, devicesUsed: a.devicesUsed, deviceLimit: a.deviceLimit, region: a.region,
          });
        }
        case '/vpn/connection': {
          only('POST');
          const { account: a } = this.store.authenticate(req.headers.authorization);
          if (a.state === 'PROVISIONING') throw new DemoError(409, 'PROVISIONING_IN_PROGRESS', 'subscription is being provisioned');
          if (a.state !== 'ACTIVE') throw new DemoError(403, 'SUBSCRIPTION_NOT_ACTIVE', `subscription is ${a.state}`);
          return sendJson(res, 200, { subscriptionUrl: a.subscriptionUrl || `${this.origin}/sub/${a.subscriptionToken}` });
        }
        case '/referrals': {
          only('GET');
          const { account: a } = this.store.authenticate(req.headers.authorization);
          return sendJson(res, 200, a.referral || {});
        }
        case '/downloads/latest': {
          only('GET');
          const platform = url.searchParams.get('platform');
          if (!platform) throw new DemoError(400, 'VALIDATION_ERROR', 'platform is required');
          if (!this.release.has(platform)) throw new DemoError(404, 'RELEASE_NOT_FOUND', `no release for ${platform}`);
          return sendJson(res, 200, this.release.answer(this.origin, platform));
        }
        case '/origins': {
          only('GET');
          return sendJson(res, 200, this.originList.answer(this.origins));
        }
        case '/health/live': {
          return sendJson(res, 200, { status: 'UP' });
        }
        default:
          break;
      }
      if (api !== null) throw new DemoError(404, 'NOT_FOUND', `no endpoint ${p}`);
      return this.routeSite(req, res, url, body);
    } catch (err) {
      if (err.allow) res.setHeader('Allow', err.allow);
      return sendError(res, err);
    }
  }

  loginKeyAnswer(account) {
    const user = userOf(account);
    if (account.loginKeyAnswer === 'no-token') return { user };
    const tokens = this.store.issueTokens(account.id);
    if (account.loginKeyAnswer === 'top-level') return { ...tokens, user };
    return { tokens, user };
  }

  // Everything outside the API: the installer, subscriptions, and the confirmation page.
  routeSite(req, res, url, body) {
    const p = url.pathname;
    if (req.method === 'GET' && this.release.isInstallerPath(p)) {
      const bytes = this.release.installer;
      res.writeHead(200, {
        'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length,
        'Content-Disposition': `attachment; filename="${p.slice(p.lastIndexOf('/') + 1)}"`, 'Cache-Control': 'no-store',
      });
      return res.end(bytes);
    }
    const redirect = /^\/downloads\/redirect\/(\d{1,3})$/.exec(p);
    if (req.method === 'GET' && redirect) {
      const n = Number(redirect[1]);
      const next = n > 1 ? `${this.origin}/downloads/redirect/${n - 1}` : this.origin + this.release.installerPath('WINDOWS');
      res.writeHead(302, { Location: next, 'Content-Length': 0 });
      return res.end();
    }
    const sub = /^\/sub\/([A-Za-z0-9_-]+)$/.exec(p);
    if (req.method === 'GET' && sub) {
      const account = [...this.store.accounts.values()].find((a) => a.subscriptionToken === sub[1]);
      if (!account) throw new DemoError(404, 'NOT_FOUND', 'no such subscription');
      // A subscription that points nowhere: ".invalid" never resolves.
      const text = `vless://00000000-0000-4000-8000-000000000000@demo.invalid:443?security=tls#Zelvo%20demo%20(${account.id})\n`;
      res.writeHead(200, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
      return res.end(Buffer.from(text).toString('base64'));
    }
    if (req.method === 'GET' && p === '/') {
      const html = renderHome({
        origin: this.origin,
        pending: this.store.pendingDevices(),
        accounts: [...this.store.accounts.values()],
        notice: url.searchParams.get('notice') || '',
      });
      res.writeHead(200, {
        'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store',
        'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'",
        // "same-origin": the page's own form posts carry its origin in every engine (Chromium
        // sends "Origin: null" under "no-referrer"), and nothing leaves for other sites.
        'X-Content-Type-Options': 'nosniff', 'Referrer-Policy': 'same-origin',
      });
      return res.end(html);
    }
    if (req.method === 'POST' && p === '/confirm') {
      // Only this page may confirm codes: another site's form posting here is refused.
      if (!this.postedFromOwnPage(req)) throw new DemoError(403, 'FORBIDDEN', 'confirm from the demo page itself');
      const form = objectBody(body);
      let notice;
      try {
        const { device, account } = this.confirm(form.code, form.account);
        notice = `Code ${device.code} confirmed for ${account.id}.`;
      } catch (err) {
        notice = `Not confirmed: ${err.code || err.message}`;
      }
      res.writeHead(303, { Location: `/?notice=${encodeURIComponent(notice)}`, 'Content-Length': 0 });
      return res.end();
    }
    if (req.method === 'GET' && p === '/favicon.ico') {
      res.writeHead(204, { 'Content-Length': 0 });
      return res.end();
    }
    throw new DemoError(404, 'NOT_FOUND', `nothing at ${p}`);
  }

  // A form post from the demo page itself: its Origin names this service, or a browser that
  // withholds the origin ("null") marks the request same-origin in its fetch metadata, which
  // no page can set.
  postedFromOwnPage(req) {
    const own = [this.origin, `https://localhost:${this.port}`];
    const origin = req.headers.origin;
    if (own.includes(origin)) return true;
    return (origin === undefined || origin === 'null') && req.headers['sec-fetch-site'] === 'same-origin';
  }

  confirm(code, account) {
    const r = this.store.confirmDevice(code, account);
    this.log(`login code ${r.device.code} confirmed for account "${r.account.id}"`);
    return r;
  }

  // ---- test-only control endpoints

  control(req, res, p, url, body) {
    const m = req.method;
    const b = () => objectBody(body);
    const sub = p.slice('/__test'.length);
    let acct;
    if ((acct = /^\/accounts\/([^/]+)$/.exec(sub)) && m === 'POST') {
      const account = this.store.find(decodeURIComponent(acct[1]));
      if (!account) throw new DemoError(404, 'ACCOUNT_NOT_FOUND', `no account ${acct[1]}`);
      return sendJson(res, 200, { account: this.store.updateAccount(account, b()) });
    }
    switch (`${m} ${sub}`) {
      case 'POST /reset':
        this.reset();
        return sendJson(res, 200, { ok: true });
      case 'GET /origins':
        return sendJson(res, 200, { origins: this.originStates() });
      case 'POST /origins': {
        const given = b();
        if (!Number.isInteger(given.index)) throw new DemoError(400, 'VALIDATION_ERROR', 'index must be an origin number');
        const answered = new Promise((resolve) => res.on('finish', resolve));
        return sendJson(res, 200, { origins: this.setOriginMode(given.index, given.mode, answered) });
      }
      case 'POST /origin-list': {
        const given = b();
        try {
          this.originList.set({
            origins: given.origins === undefined ? null : given.origins,
            product: typeof given.product === 'string' ? given.product : undefined,
            issued: Number.isSafeInteger(given.issued) ? given.issued : undefined,
            badSignature: given.badSignature === true,
            signature: typeof given.signature === 'string' ? given.signature : null,
            statement: typeof given.statement === 'string' ? given.statement : null,
          });
        } catch (err) {
          throw new DemoError(400, 'VALIDATION_ERROR', err.message);
        }
        return sendJson(res, 200, this.originList.answer(this.origins));
      }
      case 'GET /config':
        return sendJson(res, 200, this.config);
      case 'POST /config': {
        const given = b();
        for (const k of Object.keys(DEFAULT_CONFIG)) {
          if (given[k] === undefined) continue;
          if (typeof given[k] !== 'number' || !(given[k] >= 0)) throw new DemoError(400, 'VALIDATION_ERROR', `${k} must be a number >= 0`);
          this.config[k] = given[k];
        }
        return sendJson(res, 200, this.config);
      }
      case 'GET /accounts':
        return sendJson(res, 200, { accounts: [...this.store.accounts.values()] });
      case 'POST /accounts': {
        const fields = b();
        const account = this.store.addAccount({ state: 'ACTIVE', ...fields });
        const tokens = this.store.issueTokens(account.id);
        return sendJson(res, 200, { account, loginKey: account.loginKey, ...tokens, user: userOf(account) });
      }
      case 'POST /tokens': {
        const account = this.store.find(requireText(b(), 'account'));
        if (!account) throw new DemoError(404, 'ACCOUNT_NOT_FOUND', 'no such account');
        return sendJson(res, 200, this.store.issueTokens(account.id));
      }
      case 'POST /tokens/expire':
        return sendJson(res, 200, { expired: this.store.expireAccess(b()) });
      case 'POST /tokens/revoke-refresh':
        return sendJson(res, 200, { revoked: this.store.revokeRefresh(b()) });
      case 'POST /refresh/fail': {
        const given = b();
        const rule = this.addRule({
          path: '/api/v1/auth/refresh', method: 'POST', status: given.status || 401,
          body: { error: { code: 'INVALID_REFRESH_TOKEN', message: 'refresh refused by a test rule' } },
          times: given.times, always: given.times === undefined ? true : given.always,
        });
        return sendJson(res, 200, { rule });
      }
      case 'GET /device':
        return sendJson(res, 200, { devices: [...this.store.devices.values()].map((d) => ({ ...d, expired: this.store.isExpired(d) })) });
      case 'POST /device/confirm': {
        const given = b();
        const { device, account } = this.confirm(requireText(given, 'code'), given.account);
        return sendJson(res, 200, { code: device.code, account: account.id });
      }
      case 'POST /device/expire': {
        const device = this.store.expireDevice(requireText(b(), 'code'));
        return sendJson(res, 200, { code: device.code });
      }
      case 'GET /rules':
        return sendJson(res, 200, { rules: this.rules });
      case 'POST /rules':
        return sendJson(res, 200, { rule: this.addRule(b()) });
      case 'DELETE /rules':
      case 'POST /rules/clear':
        this.rules = [];
        this.releaseHeld();
        return sendJson(res, 200, { ok: true });
      case 'GET /release':
        return sendJson(res, 200, this.release.answer(this.origin, url.searchParams.get('platform') || 'WINDOWS'));
      case 'POST /release': {
        const given = b();
        let installer = null;
        if (typeof given.installerBase64 === 'string') installer = Buffer.from(given.installerBase64, 'base64');
        else if (typeof given.installer === 'string') installer = Buffer.from(given.installer, 'utf8');
        if (given.version !== undefined && typeof given.version !== 'string') {
          throw new DemoError(400, 'VALIDATION_ERROR', 'version must be text');
        }
        this.release.set({
          version: given.version, installer, badSignature: given.badSignature, omitSignature: given.omitSignature,
          fileUrl: typeof given.fileUrl === 'string' ? given.fileUrl : null,
          signature: typeof given.signature === 'string' ? given.signature : null,
          statementVersion: typeof given.statementVersion === 'string' ? given.statementVersion : null,
          product: typeof given.product === 'string' ? given.product : null,
          size: Number.isSafeInteger(given.size) ? given.size : null,
          sha256: typeof given.sha256 === 'string' ? given.sha256 : null,
          platforms: Array.isArray(given.platforms) ? given.platforms : null,
          channel: typeof given.channel === 'string' ? given.channel : null,
          statementPlatform: typeof given.statementPlatform === 'string' ? given.statementPlatform : null,
        });
        return sendJson(res, 200, this.release.answer(this.origin, given.platform || 'WINDOWS'));
      }
      case 'GET /requests': {
        const want = url.searchParams;
        const list = this.requests.filter((r) => (!want.get('path') || pathMatches(want.get('path'), r.path))
          && (!want.get('method') || r.method === want.get('method').toUpperCase()));
        return sendJson(res, 200, { requests: list });
      }
      case 'DELETE /requests':
      case 'POST /requests/clear':
        this.requests = [];
        return sendJson(res, 200, { ok: true });
      default:
        throw new DemoError(404, 'NOT_FOUND', `no control endpoint ${m} ${p}`);
    }
  }

  // A rule answers the next `times` requests (default 1; `always` for every one) to a path with
  // a status, a delay, or nothing at all.
  addRule(given) {
    const r = given || {};
    if (typeof r.path !== 'string' || !r.path.startsWith('/') || r.path.startsWith('/__test')) {
      throw new DemoError(400, 'VALIDATION_ERROR', 'path must start with "/" and not be a control path');
    }
    if (r.status !== undefined && !(Number.isInteger(r.status) && r.status >= 100 && r.status <= 599)) {
      throw new DemoError(400, 'VALIDATION_ERROR', 'status must be an HTTP status');
    }
    if (r.delayMs !== undefined && !(typeof r.delayMs === 'number' && r.delayMs >= 0)) {
      throw new DemoError(400, 'VALIDATION_ERROR', 'delayMs must be a number >= 0');
    }
    if (r.hang !== undefined && r.hang !== true && r.hang !== false && r.hang !== 'body') {
      throw new DemoError(400, 'VALIDATION_ERROR', 'hang must be true, false or "body"');
    }
    if (r.times !== undefined && !(Number.isInteger(r.times) && r.times >= 1)) {
      throw new DemoError(400, 'VALIDATION_ERROR', 'times must be an integer >= 1');
    }
    if (r.status === undefined && !r.delayMs && !r.hang) {
      throw new DemoError(400, 'VALIDATION_ERROR', 'a rule needs status, delayMs or hang');
    }
    const rule = {
      id: this.nextRuleId++,
      path: r.path,
      method: typeof r.method === 'string' ? r.method.toUpperCase() : null,
      remaining: r.always ? null : (r.times || 1),
      status: r.status === undefined ? null : r.status,
      body: r.body,
      rawBody: typeof r.rawBody === 'string' ? r.rawBody : null,
      contentType: typeof r.contentType === 'string' ? r.contentType : null,
      headers: r.headers && typeof r.headers === 'object' ? r.headers : {},
      delayMs: r.delayMs || 0,
      hang: r.hang || false,
      hits: 0,
    };
    this.rules.push(rule);
    return rule;
  }
}

module.exports = { DemoService, allowedOrigin, STATES, DEFAULT_CONFIG, HOST, ORIGIN_MODES };
