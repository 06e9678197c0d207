// The service's origins in the real window: a first origin that drops every connection, and the
// service's signed origin list kept by the host and allowed by the served policy.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor, makeUserHome, removeUserHome, activeView, signInWithKey, freePort } from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';
import { useHomeAndDemo } from './lib/demo.mjs';

let home;
let demo;
useHomeAndDemo('origins', (made) => ({ home, demo } = made));

const requestsTo = async (path) => (await demo.get(`/__test/requests?path=${encodeURIComponent(path)}`)).requests;
const connectionsTo = async (index) => (await demo.get('/__test/origins')).origins[index].connections;

test('the first origin dropping: a key reaches the dashboard and the subscription through the second, and the next start asks the second at once', async () => {
  const own = makeUserHome('origins-drop');
  await demo.setOrigin(0, 'drop');
  try {
    let session = await WebDriverSession.start(own);
    try {
      await signInWithKey(session, 'zelk_demo_active');
      await session.waitForText('vpnState', (t) => t === 'Активна ✓');
      await session.execute('document.getElementById("connectBtn").click();');
      await waitFor('the connection view', async () => (await activeView(session)) === 'view-connected');
      assert.equal(await session.execute('return localStorage.getItem("zvpn_api_origin");'), demo.mirror);
    } finally {
      await session.end();
    }
    for (const path of ['/api/v1/auth/login-key', '/api/v1/vpn/status', '/api/v1/vpn/connection']) {
      const seen = await requestsTo(path);
      assert.ok(seen.length > 0 && seen.every((r) => r.origin === demo.mirror), path);
    }

    // The next start goes to the remembered second origin and opens no connection to the first.
    const dropped = await connectionsTo(0);
    session = await WebDriverSession.start(own);
    try {
      await waitFor('the restored dashboard', async () => (await activeView(session)) === 'view-dashboard');
      await session.waitForText('vpnState', (t) => t === 'Активна ✓');
      assert.equal(await connectionsTo(0), dropped);
    } finally {
      await session.end();
    }
  } finally {
    await demo.setOrigin(0, 'answer');
    removeUserHome(own);
  }
});

// Whether the page's policy lets it call `origin` (a refused call is reported as a violation).
const allowed = (session, origin) => session.executeAsync(
  `const [origin, done] = arguments;
   let blocked = false;
   document.addEventListener('securitypolicyviolation', () => { blocked = true; }, { once: true });
   fetch(origin + '/api/v1/health/live').catch(() => {}).finally(() => setTimeout(() => done(!blocked), 200));`,
  [origin]);

test('a signed origin list kept by the host: the served policy allows its new origin, at once and after a restart', async () => {
  const own = makeUserHome('origins-list');
  const extra = `https://127.0.0.1:${await freePort()}`;
  await demo.control('origin-list', { origins: [demo.base, demo.mirror, extra], issued: 1796090000 });
  const kept = join(own.XDG_DATA_HOME, 'Zelvo VPN', 'service-origins.txt');
  try {
    let session = await WebDriverSession.start(own);
    try {
      assert.equal(await allowed(session, extra), false);
      assert.equal(await allowed(session, demo.mirror), true);
      await signInWithKey(session, 'zelk_demo_active');
      await waitFor('the kept list', async () => existsSync(kept));
      assert.match(readFileSync(kept, 'utf8'), new RegExp(`\\norigin ${extra.replace(/[.]/g, '\\.')}\\n$`));
      await session.execute('location.reload();');
      await waitFor('the reloaded dashboard', async () => (await activeView(session)) === 'view-dashboard');
      assert.equal(await allowed(session, extra), true);
    } finally {
      await session.end();
    }
    session = await WebDriverSession.start(own);
    try {
      assert.equal(await allowed(session, extra), true);
      assert.deepEqual((await session.invoke('get_service_origins', {})).value, { origins: [demo.base, demo.mirror, extra] });
    } finally {
      await session.end();
    }
  } finally {
    removeUserHome(own);
  }
});

test('a forged, older, foreign-product or http list is refused and changes nothing', async () => {
  const own = makeUserHome('origins-refused');
  const newer = await demo.control('origin-list', { origins: [demo.mirror], issued: 1796100000 });
  const kept = join(own.XDG_DATA_HOME, 'Zelvo VPN', 'service-origins.txt');
  try {
    const session = await WebDriverSession.start(own);
    try {
      assert.equal((await session.invoke('accept_service_origins', newer)).ok, true);
      const before = readFileSync(kept, 'utf8');
      const cases = [
        { name: 'forged', set: { origins: ['https://evil.example'], issued: 1796200000, badSignature: true }, reason: /^origins refused: the signature does not match/ },
        { name: 'older', set: { origins: ['https://old.example'], issued: 1796000000 }, reason: /^origins refused: the list was issued at 1796000000, not after/ },
        { name: 'equal', set: { origins: ['https://same.example'], issued: 1796100000 }, reason: /^origins refused: the list was issued at/ },
        { name: 'foreign product', set: { origins: ['https://x.example'], issued: 1796200000, product: 'other.product' }, reason: /^origins refused: the list is for another product/ },
        { name: 'http', set: { origins: ['http://x.example'], issued: 1796200000 }, reason: /^origins refused: an origin is not https/ },
      ];
      for (const c of cases) {
        const list = await demo.control('origin-list', c.set);
        const answer = await session.invoke('accept_service_origins', list);
        assert.equal(answer.ok, false, c.name);
        assert.equal(answer.code, 'origins_refused', c.name);
        assert.match(answer.error, c.reason, c.name);
        assert.equal(readFileSync(kept, 'utf8'), before, c.name);
        assert.deepEqual((await session.invoke('get_service_origins', {})).value, { origins: [demo.mirror] }, c.name);
      }
    } finally {
      await session.end();
    }
  } finally {
    removeUserHome(own);
  }
});
