// The desktop around the window, in the real program on the test's session bus: whether a tray
// host is there (and what closing does without one), the quiet start at login, the tray's state
// from the page, the clipboard, and desktop notifications.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import {
  makeUserHome, removeUserHome, startApp, waitForWindow, windowGeometry, windowProperties, findWindows, requestClose,
  waitFor, sleep, trayItem, clickTrayItem, startDesktopServices, clipboardText,
} from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';

let home;
before(() => (home = makeUserHome('tray')));
after(() => removeUserHome(home));

const execFileAsync = promisify(execFile);

const SUB = 'https://sub.example.com/api/sub/abc?token=x&y=1';
const bridgeReady = (session) =>
  waitFor('the bridge', () => session.execute('return typeof window.zelvo?.invoke === "function";'));

test('without a tray host closing minimizes instead of hiding; a tray host that appears later is noticed', async () => {
  const session = await WebDriverSession.start(home);
  let services;
  try {
    await bridgeReady(session);
    const id = await waitForWindow();
    assert.deepEqual(await session.invoke('get_tray_available'), { ok: true, value: false });
    await requestClose(id);
    await sleep(700);
    // Still on screen (a window manager would iconify it): never hidden out of reach.
    assert.equal((await windowGeometry(id)).mapState, 'IsViewable');
    assert.equal(await session.execute('return typeof window.zelvo;'), 'object');

    services = await startDesktopServices('--tray-host');
    await waitFor('the tray host', async () => (await session.invoke('get_tray_available')).value === true);
    await requestClose(id);
    await waitFor('the window to hide', async () => (await windowGeometry(id)).mapState !== 'IsViewable');

    await services.stop();
    services = null;
    await waitFor('the tray host to go', async () => (await session.invoke('get_tray_available')).value === false);
  } finally {
    if (services) await services.stop();
    await session.end();
  }
});

test('a quiet start (--minimized) keeps the window back: behind the tray icon, or minimized without a tray', async () => {
  // No tray host: the window is mapped iconic, so the taskbar has it.
  let app = startApp(home, { args: ['--minimized'] });
  try {
    const id = await waitForWindow({ pid: app.child.pid });
    assert.match(await windowProperties(id), /Initial state is Iconic/);
  } finally {
    await app.stop();
  }

  const services = await startDesktopServices('--tray-host');
  app = startApp(home, { args: ['--minimized'] });
  try {
    const tray = await waitFor('the tray item', () => trayItem());
    await waitFor('the window made', async () => (await findWindows({ pid: app.child.pid, onlyVisible: false })).length > 0);
    await sleep(1500);
    // Made, but none of its windows on screen.
    assert.deepEqual(await findWindows({ pid: app.child.pid }), []);
    // The tray brings it forward as usual (from the menu as the page has worded it by now).
    const worded = await waitFor('the menu in the page\'s words', async () => {
      const item = await trayItem();
      return item && item.items.at(-1)?.label === 'Закрыть Zelvo VPN' ? item : null;
    });
    await clickTrayItem(worded, worded.items.find((i) => i.label === 'Открыть Zelvo VPN').id);
    await waitForWindow({ pid: app.child.pid });
  } finally {
    await app.stop();
    await services.stop();
  }
});

test('the page sets the tray tooltip and a copy item; the item copies the link to the clipboard', async () => {
  const session = await WebDriverSession.start(home);
  try {
    await bridgeReady(session);
    // Before any status the page has given the menu its language: the product name and the two items.
    let tray = await waitFor('the tray item in the page\'s words', async () => {
      const item = await trayItem();
      return item && item.items.at(-1)?.label === 'Закрыть Zelvo VPN' ? item : null;
    });
    assert.equal(tray.title, 'Zelvo VPN');
    assert.deepEqual(tray.items.map((i) => i.label), ['Открыть Zelvo VPN', 'Закрыть Zelvo VPN']);

    const tooltip = 'Zelvo VPN — активна, осталось 12 дней';
    assert.deepEqual(await session.invoke('set_tray_state', { tooltip, link: SUB }), { ok: true, value: null });
    tray = await waitFor('the new tray state', async () => {
      const item = await trayItem();
      return item && item.title === tooltip && item.items.length === 3 ? item : null;
    });
    assert.deepEqual(tray.items.map((i) => i.label), ['Копировать ссылку подписки', 'Открыть Zelvo VPN', 'Закрыть Zelvo VPN']);
    await clickTrayItem(tray, tray.items[0].id);
    await waitFor('the link on the clipboard', async () => (await clipboardText()) === SUB);

    // English labels; no link, no copy item.
    await session.invoke('set_tray_state', { tooltip: 'Zelvo VPN — expired', link: null, show_label: 'Open Zelvo VPN',
      copy_label: 'Copy subscription link', quit_label: 'Quit' });
    tray = await waitFor('the English menu', async () => {
      const item = await trayItem();
      return item && item.title === 'Zelvo VPN — expired' && item.items.length === 2 ? item : null;
    });
    assert.deepEqual(tray.items.map((i) => i.label), ['Open Zelvo VPN', 'Quit']);
  } finally {
    await session.end();
  }
});

test('copies go through the host: the command, and the page\'s own copy when a client is missing', async () => {
  const session = await WebDriverSession.start(home);
  try {
    await bridgeReady(session);
    assert.deepEqual(await session.invoke('copy_text', { text: 'Zelvo ✓ текст' }), { ok: true, value: null });
    await waitFor('the text on the clipboard', async () => (await clipboardText()) === 'Zelvo ✓ текст');

    // No Hiddify here: the page copies the link itself, outside a fresh click.
    await session.execute(`__zelvoTest.subscriptionUrl = arguments[0]; __zelvoTest.openVpnClient("hiddify");`, [SUB]);
    await session.waitForText('statusText', (t) => t.startsWith('Hiddify не установлен'));
    assert.equal(await session.execute('return document.getElementById("statusText").textContent;'),
      'Hiddify не установлен. Ссылка подписки скопирована в буфер обмена.');
    await waitFor('the link on the clipboard', async () => (await clipboardText()) === SUB);
  } finally {
    await session.end();
  }
});

test('a desktop notification reaches the notification server and its click shows the window', async () => {
  const services = await startDesktopServices('--tray-host', '--notifications');
  const session = await WebDriverSession.start(home);
  try {
    await bridgeReady(session);
    const id = await waitForWindow();
    const body = 'Подписка закончится через 3 дня (18.12.2026). Продлите её, чтобы VPN работал без перерыва.';
    assert.deepEqual(await session.invoke('show_notification', { title: 'Zelvo VPN', body }), { ok: true, value: null });
    await waitFor('the Notify call', () => services.lines('notify ').length === 1);
    const [notifyId, app, summary, text] = services.lines('notify ')[0].slice('notify '.length).split('\t');
    assert.deepEqual([app, summary, text], ['Zelvo VPN', 'Zelvo VPN', body]);

    await requestClose(id);
    await waitFor('the window to hide', async () => (await windowGeometry(id)).mapState !== 'IsViewable');
    services.send(`click ${notifyId}`);
    await waitFor('the window to show', async () => (await windowGeometry(id)).mapState === 'IsViewable');

    // Text that looks like markup reaches a plain server as it is, and a server that reads markup
    // escaped, so both show the text itself.
    const marked = 'Осталось <1 дня & <b>продлите</b>';
    assert.deepEqual(await session.invoke('show_notification', { title: 'Zelvo VPN', body: marked }), { ok: true, value: null });
    await waitFor('the second Notify call', () => services.lines('notify ').length === 2);
    assert.equal(services.lines('notify ')[1].split('\t')[3], marked);
    await services.stop();
    const markup = await startDesktopServices('--notifications', '--body-markup');
    try {
      assert.deepEqual(await session.invoke('show_notification', { title: 'Zelvo VPN', body: marked }), { ok: true, value: null });
      await waitFor('the Notify call to the markup server', () => markup.lines('notify ').length === 1);
      assert.equal(markup.lines('notify ')[0].split('\t')[3], 'Осталось &lt;1 дня &amp; &lt;b&gt;продлите&lt;/b&gt;');
    } finally {
      await markup.stop();
    }

    const refused = await session.invoke('show_notification', { title: 'Zelvo VPN', body: 'x' });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /^notification failed: Notify failed: /);
  } finally {
    await services.stop();
    await session.end();
  }
});

test('a panel\'s Activate and SecondaryActivate calls on the status notifier item show the window', async () => {
  const services = await startDesktopServices('--tray-host');
  const app = startApp(home, { args: ['--minimized'] });
  const call = (tray, method) =>
    execFileAsync('gdbus', ['call', '--session', '--dest', tray.name, '--object-path', tray.path, '--method',
      `org.kde.StatusNotifierItem.${method}`, '--', '0', '0']);
  try {
    const tray = await waitFor('the tray item', () => trayItem());
    await waitFor('the window made', async () => (await findWindows({ pid: app.child.pid, onlyVisible: false })).length > 0);
    assert.deepEqual(await findWindows({ pid: app.child.pid }), []);
    // Answered (not UnknownMethod), and the window comes forward.
    assert.equal((await call(tray, 'Activate')).stdout.trim(), '()');
    const id = await waitForWindow({ pid: app.child.pid });

    await requestClose(id);
    await waitFor('the window to hide', async () => (await windowGeometry(id)).mapState !== 'IsViewable');
    assert.equal((await call(tray, 'SecondaryActivate')).stdout.trim(), '()');
    await waitFor('the window to show', async () => (await windowGeometry(id)).mapState === 'IsViewable');
  } finally {
    await app.stop();
    await services.stop();
  }
});
