// Hidden in the tray for a while, the window lets its web view go (the web process ends, and outside
// WebDriver runs the network process too) and shows it again at once in the page's background,
// the page loading anew where the user was. ZELVO_TRAY_UNLOAD_DELAY_MS shortens the wait.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import {
  makeUserHome, removeUserHome, startApp, waitFor, waitForWindow, windowGeometry, requestClose, screenshot, sleep,
  distinctColours, startDesktopServices, activeView, signInWithKey, logEntries, trayItem, clickTrayItem, findWindows,
  clipboardText,
} from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';
import { startDemo } from './lib/demo.mjs';

const run = promisify(execFile);
const unloadedLine = 'web view unloaded while hidden';
const reloadedLine = 'web view loaded again on show';

let demo;
// A panel that shows tray icons (closing then hides the window behind its icon) and a notification server.
let desktopServices;
before(async () => {
  demo = await startDemo();
  desktopServices = await startDesktopServices('--tray-host', '--notifications');
});
after(async () => {
  await desktopServices?.stop();
  await demo?.stop();
});

// The program's WebKit helpers by kind (names as the kernel cuts them to 15 characters).
async function helpers(pid) {
  const named = async (name) => {
    const { stdout } = await run('pgrep', ['-P', String(pid), '-x', name]).catch(() => ({ stdout: '' }));
    return stdout.split('\n').filter(Boolean);
  };
  return { web: await named('WebKitWebProces'), network: await named('WebKitNetworkPr') };
}

const readLogText = (home) => logEntries(home).join('\n');
const countOf = (home, line) => logEntries(home).filter((entry) => entry === line).length;

// The colour of one pixel of a screenshot, as "r,g,b".
async function pixel(path, x, y) {
  const { stdout } = await run('convert', [path, '-format', `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, 'info:']);
  return stdout.trim();
}

test('hide, unload, show: the same signed-in view comes back, never a blank or white window', async () => {
  const home = makeUserHome('unload-cycle');
  const session = await WebDriverSession.start(home, { env: { ZELVO_TRAY_UNLOAD_DELAY_MS: '1500' } });
  try {
    await signInWithKey(session, 'zelk_demo_active');
    await session.waitForText('vpnState', (t) => t !== '—');
    const id = await waitForWindow();
    const { stdout: pidText } = await run('xdotool', ['getwindowpid', id]);
    const pid = pidText.trim();
    const shownAt = await windowGeometry(id);
    assert.equal((await helpers(pid)).web.length, 1, 'one web process while shown');

    await requestClose(id);
    await waitFor('the web view to unload', () => countOf(home, unloadedLine) === 1, 15000);
    await waitFor('its web process to end', async () => (await helpers(pid)).web.length === 0, 10000);

    // Shown again the way a second launch does it.
    const second = startApp(home);
    assert.equal(await second.exited, 0);
    await waitFor('the window to return', async () => (await windowGeometry(id)).mapState === 'IsViewable', 20000, 10);
    const first = await screenshot(id, 'unload-first-frame');
    assert.notEqual(await pixel(first, 5, 5), '255,255,255', 'the first frame is not white');
    const back = await windowGeometry(id);
    assert.deepEqual([back.x, back.y, back.width, back.height], [shownAt.x, shownAt.y, shownAt.width, shownAt.height],
      'the window keeps its size and position');

    // The driver follows the new view; the signed-in session is still there.
    await waitFor('the page to load again', () => countOf(home, reloadedLine) === 1, 15000);
    const handles = await session.command('GET', '/window/handles');
    await session.command('POST', '/window', { handle: handles.at(-1) });
    await waitFor('the dashboard', async () => (await activeView(session).catch(() => null)) === 'view-dashboard');
    await session.waitForText('vpnState', (t) => t !== '—');
    await sleep(500);
    const after = await screenshot(id, 'unload-after');
    assert.ok(await distinctColours(after) > 50, 'the page is drawn');

    // A show before the delay is up keeps the view.
    await requestClose(id);
    await sleep(300);
    const third = startApp(home);
    assert.equal(await third.exited, 0);
    await waitFor('the window to return', async () => (await windowGeometry(id)).mapState === 'IsViewable');
    await sleep(2500);
    assert.equal(countOf(home, unloadedLine), 1, 'shown in time: no second unload');
    assert.equal((await helpers(pid)).web.length, 1);
  } finally {
    await session.end();
    removeUserHome(home);
  }
});

test('a quiet start lets the view go, a second launch brings it back, the tray quits while unloaded', async () => {
  const home = makeUserHome('unload-quiet');
  const app = startApp(home, { args: ['--minimized'], env: { ZELVO_TRAY_UNLOAD_DELAY_MS: '2000' } });
  try {
    await waitFor('the hidden page to load', async () => (await helpers(app.child.pid)).web.length === 1, 20000);
    await waitFor('the web view to unload', () => countOf(home, unloadedLine) === 1, 20000);
    await waitFor('the WebKit helpers to end', async () => {
      const { web, network } = await helpers(app.child.pid);
      return web.length === 0 && network.length === 0;
    }, 10000);
    assert.deepEqual(await findWindows({ pid: app.child.pid }), [], 'never a window on screen');

    const second = startApp(home);
    assert.equal(await second.exited, 0);
    const id = await waitForWindow({ pid: app.child.pid }, 10000);
    await waitFor('the page to load again', () => countOf(home, reloadedLine) === 1, 15000);
    await waitFor('the page drawn', async () => (await distinctColours(await screenshot(id, 'unload-quiet-shown'))) > 50);

    await requestClose(id);
    await waitFor('the second unload', () => countOf(home, unloadedLine) === 2, 15000);
    const tray = await waitFor('the tray item', () => trayItem());
    const quit = tray.items.find((item) => /Закрыть Zelvo VPN|Quit Zelvo VPN|Выйти|Quit/.test(item.label));
    await clickTrayItem(tray, quit.id, { mayEnd: true });
    assert.equal(await app.exited, 0);
  } finally {
    await app.stop();
    removeUserHome(home);
  }
});

test('unloading off: the hidden window keeps its page as before', async () => {
  const home = makeUserHome('unload-off');
  const app = startApp(home, { env: { ZELVO_TRAY_UNLOAD_DELAY_MS: 'off' } });
  try {
    const id = await waitForWindow({ pid: app.child.pid });
    await waitFor('the page to load', async () => (await helpers(app.child.pid)).web.length === 1, 20000);
    const [webProcess] = (await helpers(app.child.pid)).web;
    await requestClose(id);
    await sleep(3000);
    assert.equal(countOf(home, unloadedLine), 0);
    assert.deepEqual((await helpers(app.child.pid)).web, [webProcess], 'the same web process');
  } finally {
    await app.stop();
    removeUserHome(home);
  }
});

test('while unloaded the host keeps the tray and shows a handed-over reminder once, on time', async () => {
  const home = makeUserHome('unload-handover');
  const session = await WebDriverSession.start(home, { env: { ZELVO_TRAY_UNLOAD_DELAY_MS: '1000' } });
  const notified = () => desktopServices.lines('notify').filter((line) => line.includes('завтра-тест'));
  try {
    await waitFor('the bridge', async () => (await session.execute('return typeof window.zelvo?.invoke;')) === 'function');
    const link = 'https://sub.example/unload-test';
    assert.deepEqual(await session.invoke('set_tray_state', { tooltip: 'Zelvo VPN — активна, осталось 2 дня', link }),
      { ok: true, value: null });
    const now = await session.execute('return Date.now();');
    const reminder = { id: 'day1-test', at: now + 6000, title: 'Zelvo VPN', text: 'Подписка заканчивается завтра-тест' };
    assert.deepEqual(await session.invoke('set_reminders', { reminders: [reminder] }),
      { ok: true, value: { shown: [] } });
    assert.deepEqual(await session.invoke('set_tray_tooltips_ahead',
      { tooltips: [{ from: now + 6000, tooltip: 'Zelvo VPN — активна, осталось 1 день' }] }), { ok: true, value: null });

    const id = await waitForWindow();
    await requestClose(id);
    await waitFor('the web view to unload', () => countOf(home, unloadedLine) === 1, 15000);
    // The page is gone: the host alone moves the tooltip on, shows the reminder and copies the link.
    await waitFor('the next day\'s tooltip', async () => (await trayItem())?.title === 'Zelvo VPN — активна, осталось 1 день',
      20000);
    await waitFor('the reminder', () => notified().length === 1, 10000);
    const tray = await trayItem();
    await clickTrayItem(tray, tray.items.find((item) => item.label === 'Копировать ссылку подписки').id);
    await waitFor('the link on the clipboard', async () => (await clipboardText()) === link);
    assert.equal(countOf(home, 'reminder shown by the host'), 1);
    assert.ok(!readLogText(home).includes('завтра-тест'), 'the reminder\'s words stay out of the log');

    // Shown again, the page hands over what it holds and learns what the host showed; nothing twice.
    const second = startApp(home);
    assert.equal(await second.exited, 0);
    await waitFor('the page to load again', () => countOf(home, reloadedLine) === 1, 15000);
    const handles = await session.command('GET', '/window/handles');
    await session.command('POST', '/window', { handle: handles.at(-1) });
    await waitFor('the bridge', async () =>
      (await session.execute('return typeof window.zelvo?.invoke;').catch(() => null)) === 'function');
    assert.deepEqual(await session.invoke('set_reminders', { reminders: [reminder] }),
      { ok: true, value: { shown: ['day1-test'] } });
    await sleep(1000);
    assert.equal(notified().length, 1, 'shown once');
  } finally {
    await session.end();
    removeUserHome(home);
  }
});

test('the user\'s setting: off keeps the hidden page, on again lets it go from then', async () => {
  const home = makeUserHome('unload-setting');
  const session = await WebDriverSession.start(home, { env: { ZELVO_TRAY_UNLOAD_DELAY_MS: '1500' } });
  try {
    await waitFor('the bridge', async () => (await session.execute('return typeof window.zelvo?.invoke;')) === 'function');
    assert.deepEqual(await session.invoke('set_tray_unloading', { enabled: false }), { ok: true, value: null });
    const id = await waitForWindow();
    await requestClose(id);
    await sleep(3500);
    assert.equal(countOf(home, unloadedLine), 0, 'off: the page stays');
    assert.equal(await session.execute('return 1 + 1;'), 2);
    assert.deepEqual(await session.invoke('set_tray_unloading', { enabled: true, delay_minutes: 30 }),
      { ok: true, value: null });
    await waitFor('the web view to unload', () => countOf(home, unloadedLine) === 1, 15000);
    // Shown again, so the driver has a view to close when the session ends.
    assert.equal(await startApp(home).exited, 0);
    await waitFor('the page to load again', () => countOf(home, reloadedLine) === 1, 15000);
  } finally {
    await session.end();
    removeUserHome(home);
  }
});
