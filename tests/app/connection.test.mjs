// The connection view in the real launcher against the demo service: which VPN clients the
// desktop has, the hand-off result of each press, and the QR code read back from the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { writeFileSync, readFileSync, existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor, findWindows, screenshot, readLog, sleep } from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';
import { useHomeAndDemo } from './lib/demo.mjs';

const run = promisify(execFile);

let home;
let demo;
useHomeAndDemo('connection', (made) => ({ home, demo } = made));

// A recording application registered as the default for hiddify: links only; v2rayn and v2rayng
// have no application.
function registerHiddifyOnly() {
  const record = join(home.root, 'handed-over.txt');
  const handler = join(home.root, 'record-url.sh');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${record}"\n`, { mode: 0o755 });
  const apps = join(home.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(join(apps, 'zelvo-test-hiddify.desktop'),
    `[Desktop Entry]\nType=Application\nName=Hiddify stand-in\nExec=${handler} %u\nMimeType=x-scheme-handler/hiddify;\nNoDisplay=true\n`);
  writeFileSync(join(home.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/hiddify=zelvo-test-hiddify.desktop\n');
  return () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
}

const activeView = (session) => session.execute('return document.querySelector(".view.active")?.id ?? null;');
const statusText = (session) => session.execute('return document.getElementById("statusText").textContent;');

// A real click through WebDriver (pointer input), so the page has a user gesture.
async function press(session, id) {
  const element = await session.command('POST', '/element', { using: 'css selector', value: `#${id}` });
  const ref = Object.values(element)[0];
  await session.command('POST', `/element/${ref}/click`, {});
}

async function signInAndConnect(session) {
  await waitFor('the welcome view', async () => (await activeView(session)) === 'view-idle');
  await session.execute(`document.getElementById("keyLoginIdleBtn").click();`);
  await waitFor('the login view', async () => (await activeView(session)) === 'view-login');
  await session.execute(`document.getElementById("loginKeyInput").value = "zelk_demo_active";
    document.getElementById("loginKeyBtn").click();`);
  await waitFor('a live connect button', () => session.execute('return document.getElementById("connectBtn").classList.contains("is-live");'));
  await press(session, 'connectBtn');
  await waitFor('the connection view', async () => (await activeView(session)) === 'view-connected');
  return session.execute('return __zelvoTest.subscriptionUrl;');
}

test('client buttons: handed over where an application is registered, next steps where none is; logged by scheme only', async () => {
  const received = registerHiddifyOnly();
  const session = await WebDriverSession.start(home);
  try {
    const subscription = await signInAndConnect(session);
    assert.match(subscription, /^https:\/\/127\.0\.0\.1:\d+\/sub\//);
    assert.deepEqual((await session.invoke('get_vpn_clients')).value, { hiddify: true, v2rayn: false, v2rayng: false, clash: false });

    await press(session, 'hiddifyBtn');
    await waitFor('the hand-off', () => received().length === 1);
    assert.deepEqual(received(), [`hiddify://import/${encodeURIComponent(subscription)}`]);
    assert.equal(await statusText(session), 'Ссылка передана в Hiddify. Подтвердите импорт в приложении.');

    // v2rayNG runs on Android only: its button shows the QR code instead of a hand-off.
    for (const [id, name] of [['v2rayNBtn', 'v2rayN'], ['clashBtn', 'Clash']]) {
      await press(session, id);
      const text = await waitFor(`${name}'s result`, async () => {
        const t = await statusText(session);
        return t.startsWith(`${name} не установлен.`) ? t : null;
      });
      assert.ok([`${name} не установлен. Ссылка подписки скопирована в буфер обмена.`,
        `${name} не установлен. Скопируйте ссылку кнопкой «Скопировать».`].includes(text), text);
      assert.equal(await session.execute('return document.getElementById("handoffNote").hidden;'), false);
    }
    const [id] = await findWindows();
    await screenshot(id, 'connection-client-missing');
    await sleep(500);
    assert.equal(received().length, 1, 'nothing was handed to a client that is not installed');

    const log = readLog(home);
    assert.match(log, /VPN clients: hiddify installed, v2rayn not installed, v2rayng not installed/);
    assert.match(log, /VPN hand-off to hiddify: handed over/);
    const token = new URL(subscription).pathname.split('/').pop();
    assert.ok(!log.includes(token), 'the subscription never reaches the log');
  } finally {
    await session.end();
  }
});

test('the QR code in the real window decodes to the exact subscription URL', async () => {
  const session = await WebDriverSession.start(home);
  try {
    await waitFor('the dashboard', async () => (await activeView(session)) === 'view-dashboard');
    await waitFor('a live connect button', () => session.execute('return document.getElementById("connectBtn").classList.contains("is-live");'));
    await press(session, 'connectBtn');
    await waitFor('the connection view', async () => (await activeView(session)) === 'view-connected');
    const subscription = await session.execute('return __zelvoTest.subscriptionUrl;');
    await press(session, 'qrBtn');
    await waitFor('the QR code', () => session.execute(`const o = document.getElementById("qrOverlay"), i = document.getElementById("qrImage");
      return !o.hidden && i.complete && i.naturalWidth > 0;`));
    await sleep(300);
    const [id] = await findWindows();
    const shot = await screenshot(id, 'connection-qr');
    const { stdout } = await run('zbarimg', ['--quiet', '--raw', '-Sdisable', '-Sqrcode.enable', shot]);
    assert.equal(stdout.replace(/\n$/, ''), subscription);

    await session.command('POST', '/actions', { actions: [{ type: 'key', id: 'kb', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }] });
    await waitFor('the code to close', () => session.execute('return document.getElementById("qrOverlay").hidden;'));
    assert.equal(await activeView(session), 'view-connected');
    assert.ok(!readLog(home).includes(new URL(subscription).pathname.split('/').pop()));
  } finally {
    await session.end();
  }
});
