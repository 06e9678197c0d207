// The user's proxy for the service in the real program: chosen in the settings it carries every
// request of the page and the update download (the demo service sees nothing that did not come out
// of the proxy), from the next request on and from the first request of the next start; and
// «Найти локальный прокси» finds the one port of a list whose listener really is a proxy.
import { test, after as afterAll } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:net';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { activeView, freePort, logEntries, signInWithKey, waitFor } from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';
import { demoPort, useHomeAndDemo } from './lib/demo.mjs';
import { startRecordingProxy } from './lib/recording-proxy.mjs';

let home;
let demo;
useHomeAndDemo('proxy', (made) => ({ home, demo } = made));
const proxy = await startRecordingProxy();
afterAll(() => proxy.stop());

const settingFile = () => join(home.XDG_DATA_HOME, 'Zelvo VPN', 'service-proxy');

// Every request the service saw came from one of the proxy's own connections, of `protocol`.
async function assertAllThroughProxy(protocol, what) {
  const requests = (await demo.get('/__test/requests')).requests;
  assert.ok(requests.length > 0, `${what}: the service saw no request`);
  const tunnels = proxy.tunnels();
  const ports = new Set(tunnels.map((t) => t.localPort));
  const direct = requests.filter((r) => !ports.has(r.remotePort)).map((r) => `${r.method} ${r.path}`);
  assert.deepEqual(direct, [], `${what}: requests that reached the service directly`);
  assert.deepEqual([...new Set(tunnels.map((t) => `${t.protocol} ${t.target}`))], [`${protocol} 127.0.0.1:${demoPort}`], what);
  return requests;
}

async function openProxyFields(session) {
  await session.execute('document.getElementById("settingsBtn").click();');
  await waitFor('the settings', async () => (await activeView(session)) === 'view-settings');
  await session.execute('document.querySelector(\'#proxySeg [data-proxy-mode="proxy"]\').click();');
}

test('a SOCKS5 proxy saved in the settings carries the page\'s service calls from the next request on', async () => {
  const session = await WebDriverSession.start(home);
  try {
    await waitFor('the welcome view', async () => (await activeView(session)) === 'view-idle');
    await openProxyFields(session);
    const address = `socks5://127.0.0.1:${proxy.port}`;
    await session.execute(`document.getElementById("proxyInput").value = arguments[0];
      document.getElementById("proxySaveBtn").click();`, [address]);
    await session.waitForText('statusText', (t) => t === `Сервис теперь доступен через прокси ${address}`);
    assert.equal(readFileSync(settingFile(), 'utf8'), `${address}\n`);
    assert.deepEqual(await session.invoke('get_service_proxy'), { ok: true, value: { proxy: address, next_start: false } });

    await demo.control('requests/clear', {});
    proxy.clear();
    await session.execute('document.getElementById("settingsBackBtn").click();');
    await signInWithKey(session, 'zelk_demo_active');
    const requests = await assertAllThroughProxy('socks5', 'sign-in after saving');
    assert.ok(requests.some((r) => r.path.startsWith('/api/v1/auth/')), 'the sign-in itself');
  } finally {
    await session.end();
  }
});

test('an HTTP proxy kept from the last run carries every request from the start, the update download included', async () => {
  mkdirSync(join(home.XDG_DATA_HOME, 'Zelvo VPN'), { recursive: true });
  writeFileSync(settingFile(), `http://127.0.0.1:${proxy.port}\n`);
  await demo.control('release', { version: '5.1.0', installer: `#!/bin/sh\n# package through the proxy ${Date.now()}\n` });
  await demo.control('requests/clear', {});
  proxy.clear();
  const session = await WebDriverSession.start(home);
  try {
    await waitFor('the update banner', () => session.execute(
      'const b = document.getElementById("updateBanner"); return b.classList.contains("show") && getComputedStyle(b).display !== "none";'));
    await session.execute('document.getElementById("updateBtn").click();');
    // Downloaded and verified against its signed statement: the bytes are the release's.
    // Each update gets a folder of its own in the runtime folder.
    await waitFor('the downloaded package', () => logEntries(home).some((line) =>
      /^update downloaded to .*\/zelvo-update-[0-9a-f]{16}\/zelvo-vpn-update\.deb$/.test(line)), 60000);
    const requests = await assertAllThroughProxy('http', 'start and update');
    assert.ok(requests.some((r) => r.path === '/api/v1/downloads/latest'), 'the release check');
    assert.ok(requests.some((r) => r.path.startsWith('/downloads/')), 'the installer download');
  } finally {
    await session.end();
  }
});

// A listener that takes connections and never says a word, and one that answers every request
// "407": neither is a proxy the launcher can use.
async function listen(onConnection) {
  const sockets = new Set();
  const server = createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    socket.on('error', () => {});
    onConnection(socket);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    close: () => new Promise((resolve) => {
      for (const socket of sockets) socket.destroy();
      server.close(resolve);
    }),
  };
}

test('«Найти локальный прокси» passes over a closed port, a silent listener and a refusing one, and offers the proxy', async () => {
  const silent = await listen(() => {});
  const refusing = await listen((socket) =>
    socket.on('data', () => socket.write('HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n')));
  const closed = await freePort();
  const ports = [closed, silent.port, refusing.port, proxy.port].join(',');
  const session = await WebDriverSession.start(home, { env: { ZELVO_LOCAL_PROXY_PORTS: ports } });
  try {
    await openProxyFields(session);
    await session.execute('document.getElementById("proxyInput").value = ""; document.getElementById("proxyFindBtn").click();');
    const offered = `socks5://127.0.0.1:${proxy.port}`;
    await session.waitForText('statusText', (t) => t === `Найден прокси ${offered} — нажмите «Сохранить»`, 30000);
    assert.equal(await session.execute('return document.getElementById("proxyInput").value;'), offered);
    // The probe asked the proxy for a tunnel to the service itself.
    assert.ok(proxy.tunnels().some((t) => t.protocol === 'socks5' && t.target === `127.0.0.1:${demoPort}`));
  } finally {
    await session.end();
    await silent.close();
    await refusing.close();
  }
});
