// Tests of the demo service, run against the real program: node --test demo/
import { test, describe, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import tls from 'node:tls';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.dirname(here);
const ca = fs.readFileSync(path.join(here, 'certs', 'test-ca.pem'));
const rawPublicKey = Buffer.from(fs.readFileSync(path.join(here, 'certs', 'update-signing-key.pub.b64'), 'utf8').trim(), 'base64');
// The raw 32-byte Ed25519 key wrapped in its fixed SubjectPublicKeyInfo header.
const publicKey = crypto.createPublicKey({
  key: Buffer.concat([Buffer.from('302a300506032b6570032100', 'hex'), rawPublicKey]), format: 'der', type: 'spki',
});

let child;
let base;
let mirror;
let banner = '';

before(async () => {
  child = spawn(process.execPath, [path.join(here, 'server.js'), '--port', '0', '--mirror-port', '0', '--quiet'], { stdio: ['ignore', 'pipe', 'pipe'] });
  base = await new Promise((resolve, reject) => {
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (d) => {
      banner += d;
      const m = /listening on (https:\/\/127\.0\.0\.1:\d+)/.exec(banner);
      const also = /also answering on (https:\/\/127\.0\.0\.1:\d+)/.exec(banner);
      if (m && also && banner.includes('Confirm login codes')) {
        mirror = also[1];
        resolve(m[1]);
      }
    });
    child.stderr.on('data', (d) => process.stderr.write(d));
    child.on('exit', (code) => reject(new Error(`demo service exited early with ${code}`)));
  });
});

after(async () => {
  if (!child || child.exitCode !== null) return;
  const code = await new Promise((resolve) => { child.once('exit', resolve); child.kill('SIGTERM'); });
  assert.equal(code, 0, 'the demo service ends cleanly on SIGTERM');
});

// One HTTPS request that trusts only the test CA; resolves with status, headers and the parsed body.
function request(method, p, { body, token, headers = {}, raw = false, origin = base } = {}) {
  return new Promise((resolve, reject) => {
    const url = new URL(p, origin);
    const h = { ...headers };
    let data;
    if (body !== undefined) {
      data = typeof body === 'string' ? body : JSON.stringify(body);
      h['Content-Type'] ??= 'application/json';
      h['Content-Length'] = Buffer.byteLength(data);
    }
    if (token) h.Authorization = `Bearer ${token}`;
    const req = https.request(url, { method, headers: h, ca, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const buf = Buffer.concat(chunks);
        let json = null;
        try { json = buf.length ? JSON.parse(buf) : null; } catch { /* not JSON */ }
        resolve({ status: res.statusCode, headers: res.headers, body: raw ? buf : json, text: buf.toString('utf8') });
      });
    });
    req.on('error', reject);
    req.end(data);
  });
}
const api = (method, p, opts) => request(method, `/api/v1${p}`, opts);
const control = async (method, p, body, origin = base) => {
  const r = await request(method, `/__test${p}`, { body, origin });
  assert.ok(r.status >= 200 && r.status < 300, `control ${p}: ${r.status} ${r.text}`);
  return r.body;
};
const signIn = async (key) => (await api('POST', '/auth/login-key', { body: { key } })).body;

// Through the mirror: a test may have left the first origin silent.
beforeEach(() => control('POST', '/reset', undefined, mirror));

describe('start-up', () => {
  test('prints its address and one working login key per subscription state', async () => {
    const keys = [...banner.matchAll(/^\s+(\S+)\s+([A-Z]+)\s+(zelk_\S+)$/gm)].map((m) => ({ state: m[2], key: m[3] }));
    assert.deepEqual(keys.map((k) => k.state).sort(), ['ACTIVE', 'EXPIRED', 'NONE', 'PROVISIONING', 'SUSPENDED', 'TRIALING']);
    for (const { state, key } of keys) {
      const signed = await signIn(key);
      const status = await api('GET', '/vpn/status', { token: signed.tokens.accessToken });
      assert.equal(status.body.state, state, key);
    }
  });

  test('answers health without authorisation', async () => {
    const r = await api('GET', '/health/live');
    assert.equal(r.status, 200);
  });
});

describe('device login', () => {
  const startCode = async () => (await api('POST', '/auth/device/start', { body: { platform: 'WINDOWS', deviceName: 'Windows Launcher' } })).body;
  const poll = (token) => api('POST', '/auth/device/poll', { body: { token } });

  test('pending until the bot confirms, then tokens once, then already used', async () => {
    const { token, code } = await startCode();
    assert.match(code, /^[A-Z0-9]{6}$/);
    assert.deepEqual((await poll(token)).body, { status: 'PENDING' });

    await control('POST', '/device/confirm', { code: code.toLowerCase(), account: 'trialing' });
    const done = await poll(token);
    assert.equal(done.status, 200);
    assert.equal(done.body.status, 'CONSUMED');
    assert.equal(done.body.user.telegramId, 100000002);
    const me = await api('GET', '/me', { token: done.body.tokens.accessToken });
    assert.equal(me.body.displayName, 'Trial Tester');
    const refreshed = await api('POST', '/auth/refresh', { body: { refreshToken: done.body.tokens.refreshToken } });
    assert.equal(refreshed.status, 200);

    const again = await poll(token);
    assert.equal(again.status, 409);
    assert.equal(again.body.error.code, 'DEVICE_LOGIN_ALREADY_USED');
  });

  test('a code is issued to the launcher\'s platforms only, with the device named as sent', async () => {
    const cases = [
      { body: { platform: 'LINUX', deviceName: 'Linux Launcher · thinkpad' }, status: 200 },
      { body: { platform: 'WINDOWS', deviceName: 'Windows Launcher · DESKTOP-42' }, status: 200 },
      { body: { platform: 'MACOS', deviceName: 'Mac' }, status: 400 },
      { body: { platform: 'linux', deviceName: 'Windows Launcher' }, status: 400 },
      { body: { platform: 'LINUX', deviceName: 'x'.repeat(101) }, status: 400 },
    ];
    for (const c of cases) {
      const r = await api('POST', '/auth/device/start', { body: c.body });
      assert.equal(r.status, c.status, JSON.stringify(c.body));
      if (r.status !== 200) {
        assert.equal(r.body.error.code, 'VALIDATION_ERROR');
        continue;
      }
      const { devices } = await control('GET', '/device');
      const recorded = devices.find((d) => d.code === r.body.code);
      assert.deepEqual([recorded.platform, recorded.deviceName], [c.body.platform, c.body.deviceName]);
    }
  });

  test('an expired code answers DEVICE_LOGIN_EXPIRED and can no longer be confirmed', async () => {
    const { token, code } = await startCode();
    await control('POST', '/device/expire', { code });
    const r = await poll(token);
    assert.equal(r.body.error.code, 'DEVICE_LOGIN_EXPIRED');
    const confirm = await request('POST', '/__test/device/confirm', { body: { code } });
    assert.equal(confirm.body.error.code, 'DEVICE_LOGIN_EXPIRED');
    assert.equal((await poll(token)).body.error.code, 'DEVICE_LOGIN_EXPIRED');
  });

  test('the local page lists the code and confirms it only for a form posted from itself', async () => {
    const { token, code } = await startCode();
    const page = await request('GET', '/');
    assert.match(page.text, new RegExp(`>${code}<`));
    assert.match(page.headers['content-security-policy'], /default-src 'none'/);

    const form = { 'Content-Type': 'application/x-www-form-urlencoded' };
    const foreign = await request('POST', '/confirm', { body: `code=${code}&account=expired`, headers: { ...form, Origin: 'https://evil.example' } });
    assert.equal(foreign.status, 403);
    assert.deepEqual((await poll(token)).body, { status: 'PENDING' });

    const own = await request('POST', '/confirm', { body: `code=${code}&account=expired`, headers: { ...form, Origin: base } });
    assert.equal(own.status, 303);
    const done = await poll(token);
    assert.equal(done.body.status, 'CONSUMED');
    assert.equal(done.body.user.displayName, 'Истёкший Аккаунт');
  });

  test('service data on the local page is shown as text', async () => {
    await control('POST', '/accounts', { displayName: '<img src=x onerror=alert(1)>', loginKey: 'zelk_"><b>x</b>' });
    const page = await request('GET', '/');
    assert.ok(!page.text.includes('<img src=x'));
    assert.ok(!page.text.includes('<b>x</b>'));
    assert.ok(page.text.includes('&lt;img src=x onerror=alert(1)&gt;'));
  });
});

describe('accounts and subscription', () => {
  test('connection URL by state', async () => {
    const cases = [
      ['active', 200, null],
      ['provisioning', 409, 'PROVISIONING_IN_PROGRESS'],
      ['trialing', 403, 'SUBSCRIPTION_NOT_ACTIVE'],
      ['none', 403, 'SUBSCRIPTION_NOT_ACTIVE'],
      ['suspended', 403, 'SUBSCRIPTION_NOT_ACTIVE'],
      ['expired', 403, 'SUBSCRIPTION_NOT_ACTIVE'],
    ];
    for (const [id, status, code] of cases) {
      const { tokens } = await signIn(`zelk_demo_${id}`);
      const r = await api('POST', '/vpn/connection', { token: tokens.accessToken, body: undefined });
      assert.equal(r.status, status, id);
      if (code) assert.equal(r.body.error.code, code, id);
      else {
        const sub = new URL(r.body.subscriptionUrl);
        assert.equal(sub.origin, base);
        assert.equal((await request('GET', sub.pathname)).status, 200, 'the subscription URL is served');
      }
    }
  });

  test('a created account answers with its fields and login-key answer shape', async () => {
    const made = await control('POST', '/accounts', {
      state: 'SUSPENDED', displayName: 'Q', telegramId: 42, expiresAt: '2030-01-02T03:04:05Z', devicesUsed: 0,
      deviceLimit: null, region: 'fi', referral: { link: null, code: 'QQ', invitedCount: null }, loginKeyAnswer: 'top-level',
    });
    const status = await api('GET', '/vpn/status', { token: made.accessToken });
    assert.deepEqual(status.body, { state: 'SUSPENDED', expiresAt: '2030-01-02T03:04:05Z', devicesUsed: 0, deviceLimit: null, region: 'fi' });
    const ref = await api('GET', '/referrals', { token: made.accessToken });
    assert.equal(ref.body.code, 'QQ');
    assert.equal(ref.body.link, null);

    const top = await signIn(made.loginKey);
    assert.equal(typeof top.accessToken, 'string');
    assert.equal(top.tokens, undefined);
    await control('POST', `/accounts/${made.account.id}`, { loginKeyAnswer: 'no-token', state: 'ACTIVE' });
    const none = await signIn(made.loginKey);
    assert.deepEqual(Object.keys(none), ['user']);

    const bad = await api('POST', '/auth/login-key', { body: { key: 'zelk_nope' } });
    assert.equal(bad.status, 400);
    assert.equal(bad.body.error.code, 'INVALID_LOGIN_KEY');
  });
});

describe('tokens', () => {
  test('an expired access token answers 401 until refreshed; refresh rotates the pair', async () => {
    await control('POST', '/config', { refreshGraceMs: 0 });
    const { tokens } = await signIn('zelk_demo_active');
    await control('POST', '/tokens/expire', { account: 'active' });
    const expired = await api('GET', '/me', { token: tokens.accessToken });
    assert.equal(expired.status, 401);
    assert.equal(expired.body.error.code, 'TOKEN_EXPIRED');

    const r = await api('POST', '/auth/refresh', { body: { refreshToken: tokens.refreshToken } });
    assert.equal(r.status, 200);
    assert.notEqual(r.body.tokens.accessToken, tokens.accessToken);
    assert.notEqual(r.body.tokens.refreshToken, tokens.refreshToken);
    assert.equal((await api('GET', '/me', { token: r.body.tokens.accessToken })).status, 200);
    const reused = await api('POST', '/auth/refresh', { body: { refreshToken: tokens.refreshToken } });
    assert.equal(reused.status, 401, 'a rotated refresh token is spent');
  });

  test('two refreshes side by side with the same token get the same new pair', async () => {
    await control('POST', '/config', { refreshGraceMs: 3_600_000 });
    const { tokens } = await signIn('zelk_demo_active');
    const [a, b] = await Promise.all([1, 2].map(() => api('POST', '/auth/refresh', { body: { refreshToken: tokens.refreshToken } })));
    assert.equal(a.status, 200);
    assert.deepEqual(a.body, b.body);
  });

  test('logout revokes both tokens', async () => {
    const { tokens } = await signIn('zelk_demo_active');
    const out = await api('POST', '/auth/logout', { token: tokens.accessToken, body: { refreshToken: tokens.refreshToken } });
    assert.equal(out.status, 204);
    assert.equal((await api('GET', '/me', { token: tokens.accessToken })).status, 401);
    assert.equal((await api('POST', '/auth/refresh', { body: { refreshToken: tokens.refreshToken } })).status, 401);
  });

  test('authorised endpoints refuse a missing or unknown token', async () => {
    for (const [method, p] of [['GET', '/me'], ['GET', '/vpn/status'], ['POST', '/vpn/connection'], ['GET', '/referrals'], ['POST', '/auth/logout']]) {
      for (const token of [undefined, 'zat_unknown']) {
        const r = await api(method, p, { token });
        assert.equal(r.status, 401, `${method} ${p} ${token}`);
        assert.equal(typeof r.body.error.code, 'string');
      }
    }
  });
});

describe('CORS', () => {
  const origins = [
    ['zelvo://localhost', true],
    ['http://zelvo.localhost', true],
    ['https://zelvo.localhost', false],
    ['http://zelvo.localhost.evil.example', false],
    ['http://127.0.0.1:4173', true],
    ['http://localhost:9', true],
    ['https://evil.example', false],
    ['http://127.0.0.1.evil.example', false],
    ['null', false],
  ];

  test('preflight for GET and POST with Content-Type and Authorization', async () => {
    for (const [origin, allowed] of origins) {
      const r = await api('OPTIONS', '/vpn/connection', {
        headers: { Origin: origin, 'Access-Control-Request-Method': 'POST', 'Access-Control-Request-Headers': 'content-type,authorization' },
      });
      if (allowed) {
        assert.equal(r.status, 204, origin);
        assert.equal(r.headers['access-control-allow-origin'], origin);
        assert.match(r.headers['access-control-allow-methods'], /\bGET\b.*\bPOST\b/);
        assert.deepEqual(r.headers['access-control-allow-headers'].toLowerCase().split(/,\s*/).sort(), ['authorization', 'content-type']);
      } else {
        assert.equal(r.headers['access-control-allow-origin'], undefined, origin);
      }
    }
  });

  test('every answer, errors included, names an allowed origin and never "*"', async () => {
    await control('POST', '/rules', { path: '/api/v1/downloads/latest', status: 500 });
    const calls = [['GET', '/health/live'], ['GET', '/me'], ['POST', '/auth/login-key'], ['GET', '/downloads/latest?platform=WINDOWS'], ['GET', '/nope']];
    for (const [origin, allowed] of origins) {
      for (const [method, p] of calls) {
        const r = await api(method, p, { headers: { Origin: origin }, body: method === 'POST' ? {} : undefined });
        assert.equal(r.headers['access-control-allow-origin'], allowed ? origin : undefined, `${origin} ${method} ${p}`);
        assert.equal(r.headers['access-control-allow-credentials'], undefined);
      }
    }
  });
});

describe('release', () => {
  const latest = async (platform = 'WINDOWS') => (await api('GET', `/downloads/latest?platform=${platform}`)).body;
  const statement = (r, version = r.version) =>
    `zelvo-vpn-release 2\nproduct ${r.product}\nplatform ${r.platform}\nchannel ${r.channel}\nversion ${version}\n` +
    `size ${r.size}\nsha256 ${r.sha256}\n`;
  const verifies = (text, signature) => crypto.verify(null, Buffer.from(text), publicKey, Buffer.from(signature, 'base64'));
  const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');

  test('the release statement names the served installer and verifies with the build public key', async () => {
    for (const platform of ['WINDOWS', 'LINUX']) {
      const rel = await latest(platform);
      assert.equal(rel.platform, platform);
      assert.equal(rel.channel, 'stable');
      assert.equal(rel.version, '5.0.1');
      assert.equal(rel.product, 'vov.oduzizev.iviroduz');
      const url = new URL(rel.fileUrl);
      assert.equal(url.origin, base);
      const file = await request('GET', url.pathname, { raw: true });
      assert.equal(file.status, 200);
      assert.match(file.body.toString('utf8'), /^#!\/bin\/sh\n/);
      assert.equal(rel.size, file.body.length);
      assert.equal(rel.sha256, digest(file.body));
      assert.ok(verifies(statement(rel), rel.signature));
    }
  });

  test('a release set by a test serves its bytes; its statement can be bad, older, or claim another size', async () => {
    const bytes = crypto.randomBytes(3000);
    const set = await control('POST', '/release', { version: '6.0.0-beta', installerBase64: bytes.toString('base64') });
    assert.equal(set.version, '6.0.0-beta');
    const rel = await latest();
    assert.equal(rel.channel, 'beta');
    const file = await request('GET', new URL(rel.fileUrl).pathname, { raw: true });
    assert.deepEqual(file.body, bytes);
    assert.ok(verifies(statement(rel), rel.signature));

    await control('POST', '/release', { installerBase64: bytes.toString('base64'), badSignature: true });
    const bad = await latest();
    assert.equal(bad.version, '6.0.0-beta');
    assert.ok(!verifies(statement(bad), bad.signature));

    await control('POST', '/release', { version: '7.0.0', statementVersion: '5.0.0', installerBase64: bytes.toString('base64') });
    const rollback = await latest();
    assert.ok(!verifies(statement(rollback), rollback.signature));
    assert.ok(verifies(statement(rollback, '5.0.0'), rollback.signature));

    await control('POST', '/release', { version: '7.0.0', size: 10, installerBase64: bytes.toString('base64') });
    const small = await latest();
    assert.equal(small.size, 10);
    assert.ok(verifies(statement(small), small.signature));

    // Another platform's statement, or another channel, signed as such.
    await control('POST', '/release', { version: '7.0.0', statementPlatform: 'WINDOWS', channel: 'beta' });
    const moved = await latest('LINUX');
    assert.equal(moved.platform, 'WINDOWS');
    assert.equal(moved.channel, 'beta');
    assert.ok(verifies(statement(moved), moved.signature));
  });

  test('redirects lead to the installer; platforms without a release answer 404', async () => {
    const hop = await request('GET', '/downloads/redirect/2');
    assert.equal(hop.status, 302);
    assert.equal(hop.headers.location, `${base}/downloads/redirect/1`);
    const last = await request('GET', '/downloads/redirect/1');
    assert.equal(last.headers.location, (await latest()).fileUrl);
    assert.equal((await api('GET', '/downloads/latest?platform=MACOS')).status, 404);
    await control('POST', '/release', { platforms: ['WINDOWS'] });
    assert.equal((await api('GET', '/downloads/latest?platform=LINUX')).status, 404);
    assert.equal((await api('GET', '/downloads/latest?platform=WINDOWS')).status, 200);
  });

  test('the signing script writes a statement the build public key verifies', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zelvo-sign-'));
    try {
      const installer = path.join(dir, 'setup.exe');
      fs.writeFileSync(installer, crypto.randomBytes(1234));
      const out = path.join(dir, 'statement.json');
      execFileSync('bash', [path.join(root, 'scripts', 'sign-release-statement.sh'), '--key',
        path.join(root, 'demo', 'certs', 'update-signing-key.pem'), '--installer', installer, '--version', '5.2.0-rc.1',
        '--platform', 'LINUX', '--channel', 'beta', '--out', out]);
      const signed = JSON.parse(fs.readFileSync(out, 'utf8'));
      assert.equal(signed.size, 1234);
      assert.equal(signed.sha256, digest(fs.readFileSync(installer)));
      assert.equal(signed.platform, 'LINUX');
      assert.equal(signed.channel, 'beta');
      assert.equal(signed.statement, statement({ product: 'vov.oduzizev.iviroduz', platform: 'LINUX', channel: 'beta',
        version: '5.2.0-rc.1', size: 1234, sha256: signed.sha256 }));
      assert.ok(verifies(signed.statement, signed.signature));
      // A version that could smuggle a line into the statement, an unknown platform or channel, and a
      // pre-release for the stable channel are refused.
      for (const [version, platform, channel] of [['5.2.0\nsize 1', 'LINUX', 'stable'], ['5.2.0', 'MACOS', 'stable'],
        ['5.2.0', 'LINUX', 'nightly'], ['5.2.0-rc.1', 'LINUX', 'stable']]) {
        assert.throws(() => execFileSync('bash', [path.join(root, 'scripts', 'sign-release-statement.sh'), '--key',
          path.join(root, 'demo', 'certs', 'update-signing-key.pem'), '--installer', installer, '--version', version,
          '--platform', platform, '--channel', channel], { stdio: 'pipe' }), `${version} ${platform} ${channel}`);
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('scenario controls', () => {
  test('the next N requests to a path answer the given status, then normal service resumes', async () => {
    const { tokens } = await signIn('zelk_demo_active');
    await control('POST', '/rules', { path: '/api/v1/vpn/status', status: 429, times: 2 });
    await control('POST', '/rules', { path: '/api/v1/me', status: 500, rawBody: 'oops' });
    const got = [];
    for (let i = 0; i < 3; i++) got.push((await api('GET', '/vpn/status', { token: tokens.accessToken })).status);
    assert.deepEqual(got, [429, 429, 200]);
    const me = await api('GET', '/me', { token: tokens.accessToken });
    assert.equal(me.status, 500);
    assert.equal(me.text, 'oops');
  });

  test('refresh can be made to fail', async () => {
    const { tokens } = await signIn('zelk_demo_active');
    await control('POST', '/refresh/fail', {});
    for (let i = 0; i < 2; i++) {
      assert.equal((await api('POST', '/auth/refresh', { body: { refreshToken: tokens.refreshToken } })).status, 401);
    }
    await control('POST', '/rules/clear');
    assert.equal((await api('POST', '/auth/refresh', { body: { refreshToken: tokens.refreshToken } })).status, 200);
  });

  test('a hung request stays open until the rules are cleared; a delayed one is answered normally', async () => {
    await control('POST', '/rules', { path: '/api/v1/health/live', hang: true });
    await control('POST', '/rules', { path: '/api/v1/auth/device/start', delayMs: 50 });
    const hung = api('GET', '/health/live').then(() => 'answered', (e) => e.code);
    const delayed = await api('POST', '/auth/device/start', { body: {} });
    assert.equal(delayed.status, 200);
    assert.equal(typeof delayed.body.code, 'string');
    while (!(await control('GET', '/requests?path=/api/v1/health/live')).requests.length) { /* until it has arrived */ }
    await control('POST', '/rules/clear');
    assert.equal(await hung, 'ECONNRESET');
  });

  test('the request log keeps method, path, headers and body', async () => {
    await api('POST', '/auth/login-key', { body: { key: 'zelk_demo_none' }, headers: { Origin: 'zelvo://localhost' } });
    await api('OPTIONS', '/me', { headers: { Origin: 'zelvo://localhost', 'Access-Control-Request-Method': 'GET' } });
    const { requests } = await control('GET', '/requests');
    assert.deepEqual(requests.map((r) => `${r.method} ${r.path}`), ['POST /api/v1/auth/login-key', 'OPTIONS /api/v1/me']);
    assert.deepEqual(requests[0].body, { key: 'zelk_demo_none' });
    assert.equal(requests[0].headers.origin, 'zelvo://localhost');
    assert.equal(requests[0].headers['content-type'], 'application/json');
  });

  test('reset brings back the initial accounts, release and service', async () => {
    await control('POST', '/accounts/active', { state: 'EXPIRED' });
    await control('POST', '/release', { version: '9.9.9' });
    await control('POST', '/rules', { path: '/api/v1/*', status: 503, always: true });
    await control('POST', '/reset');
    const { tokens } = await signIn('zelk_demo_active');
    assert.equal((await api('GET', '/vpn/status', { token: tokens.accessToken })).body.state, 'ACTIVE');
    assert.equal((await api('GET', '/downloads/latest?platform=WINDOWS')).body.version, '5.0.1');
    assert.deepEqual((await control('GET', '/requests')).requests.map((r) => r.path), ['/api/v1/auth/login-key', '/api/v1/vpn/status', '/api/v1/downloads/latest']);
  });
});

describe('two origins', () => {
  // What a client meets on an origin: "answer" (an HTTP answer), "silent" (connected, not a byte
  // back within the wait) or the connection's error code.
  const meet = (origin) => new Promise((resolve) => {
    const { port } = new URL(origin);
    const socket = tls.connect({ host: '127.0.0.1', port: Number(port), ca, servername: 'localhost' });
    socket.setTimeout(400, () => { socket.destroy(); resolve('silent'); });
    socket.on('secureConnect', () => { socket.destroy(); resolve('answer'); });
    socket.on('error', (err) => resolve(err.code));
  });

  test('one service on both: a session from the first works on the second, and the log names the origin', async () => {
    const { tokens } = await signIn('zelk_demo_active');
    const status = await api('GET', '/vpn/status', { token: tokens.accessToken, origin: mirror });
    assert.equal(status.status, 200);
    assert.equal(status.body.state, 'ACTIVE');
    const log = (await control('GET', '/requests?path=/api/v1/*')).requests;
    assert.deepEqual(log.map((r) => [r.path, r.origin]), [['/api/v1/auth/login-key', base], ['/api/v1/vpn/status', mirror]]);
  });

  test('an origin drops, resets or answers as the control says; the other answers on; reset answers everywhere', async () => {
    const cases = [
      { mode: 'drop', first: 'silent' },
      { mode: 'reset', first: 'ECONNRESET' },
      { mode: 'answer', first: 'answer' },
    ];
    for (const c of cases) {
      const { origins } = await control('POST', '/origins', { index: 0, mode: c.mode }, mirror);
      assert.deepEqual(origins.map((o) => [o.origin, o.mode]), [[base, c.mode], [mirror, 'answer']]);
      const before = origins[0].connections;
      assert.equal(await meet(base), c.first, c.mode);
      assert.equal((await control('GET', '/origins', undefined, mirror)).origins[0].connections, before + 1, c.mode);
      assert.equal(await meet(mirror), 'answer', c.mode);
    }
    // A change made through the origin it silences still answers its caller.
    assert.equal((await control('POST', '/origins', { index: 0, mode: 'drop' })).origins[0].mode, 'drop');
    assert.equal(await meet(base), 'silent');
    await control('POST', '/reset', undefined, mirror);
    assert.equal(await meet(base), 'answer');
    const refused = await request('POST', '/__test/origins', { body: { index: 0, mode: 'sleep' }, origin: mirror });
    assert.equal(refused.status, 400);
  });

  test('serves the origin list signed with the release key; the controls change what is signed or sent', async () => {
    const verified = (answer) => crypto.verify(null, Buffer.from(answer.statement, 'utf8'), publicKey, Buffer.from(answer.signature, 'base64'));
    const own = (await api('GET', '/origins')).body;
    assert.equal(own.statement, `zelvo-vpn-origins 1\nproduct vov.oduzizev.iviroduz\nissued 1796083200\norigin ${base}\norigin ${mirror}\n`);
    assert.ok(verified(own));
    // The releaser's script writes the same signed list.
    const scripted = JSON.parse(execFileSync('bash', [path.join(root, 'scripts', 'sign-origin-list.sh'),
      '--key', path.join(here, 'certs', 'update-signing-key.pem'), '--issued', '1796083200', base, mirror], { encoding: 'utf8' }));
    assert.deepEqual(scripted, own);
    const cases = [
      { set: { origins: ['https://a.example', 'https://b.example:8443'], issued: 1796090000 }, statement: /^zelvo-vpn-origins 1\nproduct vov\.oduzizev\.iviroduz\nissued 1796090000\norigin https:\/\/a\.example\norigin https:\/\/b\.example:8443\n$/, valid: true },
      { set: { product: 'other.product' }, statement: /\nproduct other\.product\n/, valid: true },
      { set: { badSignature: true }, statement: /^zelvo-vpn-origins 1\n/, valid: false },
    ];
    for (const c of cases) {
      await control('POST', '/origin-list', c.set);
      const got = (await api('GET', '/origins')).body;
      assert.match(got.statement, c.statement);
      assert.equal(verified(got), c.valid, JSON.stringify(c.set));
    }
  });
});
