// The bridge, the system settings, the VPN hand-off, close-to-tray, single instance and the tray,
// observed in the real program.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, existsSync, rmSync, readdirSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import {
  programPath, makeUserHome, removeUserHome, startApp, logEntries, waitForWindow, windowGeometry, findWindows,
  requestClose, waitFor, sleep, exitCodeRecorder, trayItem, clickTrayItem, installRecordingHandlers,
  startDesktopServices,
} from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';

let home;
// A panel that shows tray icons: closing then hides the window behind its icon.
let desktopServices;
before(async () => {
  home = makeUserHome('desktop');
  desktopServices = await startDesktopServices('--tray-host');
});
after(async () => {
  await desktopServices.stop();
  removeUserHome(home);
});

const autostartFile = () => join(home.XDG_CONFIG_HOME, 'autostart', 'DiverIVE.desktop');

test('host commands and refusals answer the page through both bridge objects', async () => {
  const session = await WebDriverSession.start(home);
  try {
    await waitFor('the bridge', () => session.execute('return typeof window.zelvo?.invoke === "function";'));
    const cases = [
      ['get_minimize_to_tray', undefined, { ok: true, value: true }],
      ['get_minimize_to_tray', { unrelated: 1 }, { ok: true, value: true }],
      ['set_minimize_to_tray', { enabled: false }, { ok: true, value: null }],
      ['get_minimize_to_tray', {}, { ok: true, value: false }],
      ['set_minimize_to_tray', { enabled: true }, { ok: true, value: null }],
      ['set_autostart', {}, { ok: false, code: 'invalid_args', error: 'invalid args `enabled` for command `set_autostart`: command set_autostart missing required key enabled' }],
      ['get_autostart', {}, { ok: true, value: false }],
      ['nope', {}, { ok: false, code: 'not_found', error: 'Command nope not found' }],
      ['Get_Autostart', {}, { ok: false, code: 'not_found', error: 'Command Get_Autostart not found' }],
      ['plugin:window|hide', {}, { ok: false, code: 'not_allowed', error: 'Command plugin:window|hide not allowed by ACL' }],
      ['plugin:window|set_title', { title: 'x' }, { ok: false, code: 'not_allowed', error: 'Command plugin:window|set_title not allowed by ACL' }],
      ['plugin:app|version', {}, { ok: true, value: '5.0.0' }],
      ['plugin:opener|open_url', { url: 'ftp://example.com/x' }, { ok: false, code: 'not_allowed', error: 'Not allowed to open url ftp://example.com/x' }],
      ['plugin:opener|open_url', { url: 'HTTPS://example.com/' }, { ok: false, code: 'not_allowed', error: 'Not allowed to open url HTTPS://example.com/' }],
    ];
    for (const [cmd, args, expected] of cases) {
      const answer = await session.invoke(cmd, args);
      if (!expected.ok) assert.equal(answer.isError, true, `${cmd} rejects with an Error`);
      delete answer.isError;
      assert.deepEqual(answer, expected, `${cmd} ${JSON.stringify(args)}`);
    }
    const typed = await session.invoke('set_autostart', { enabled: 'yes' });
    assert.equal(typed.code, 'invalid_args');
    assert.match(typed.error, /^invalid args `enabled` for command `set_autostart`: invalid type: string "yes", expected a bool/);
    assert.deepEqual(await session.invoke('get_autostart', {}, { object: 'window.__zelvo_ipc' }), { ok: true, value: false });

    // A refused window operation leaves the window as it was.
    const [id] = await findWindows();
    assert.equal((await windowGeometry(id)).mapState, 'IsViewable');

    // A call without the run key is never answered and names no key on standard error.
    const pending = await session.executeAsync(`
      const done = arguments[0];
      window.webkit.messageHandlers.zelvo.postMessage({ key: 'not-the-key', cmd: 'get_autostart', args: {} })
        .then(() => done('answered'), () => done('rejected'));
      setTimeout(() => done('pending'), 1000);`);
    assert.equal(pending, 'pending');
    assert.match(session.output(), /key/i);
    assert.doesNotMatch(session.output(), /not-the-key/);
  } finally {
    await session.end();
  }
});

test('start at login: on, off and on again, reflected in the autostart file', async () => {
  const session = await WebDriverSession.start(home);
  try {
    await waitFor('the bridge', () => session.execute('return typeof window.zelvo?.invoke === "function";'));
    assert.deepEqual((await session.invoke('set_autostart', { enabled: true })).value, null);
    const entry = readFileSync(autostartFile(), 'utf8');
    assert.match(entry, /^\[Desktop Entry\]$/m);
    // Started at login it stays in the tray; the desktop skips it once the program is gone.
    assert.ok(entry.includes(`\nExec="${programPath}" --minimized\n`), entry);
    assert.ok(entry.includes(`\nTryExec=${programPath}\n`), entry);
    assert.equal((await session.invoke('get_autostart')).value, true);

    assert.equal((await session.invoke('set_autostart', { enabled: false })).value, null);
    assert.equal(existsSync(autostartFile()), false);
    assert.equal((await session.invoke('get_autostart')).value, false);
    assert.equal((await session.invoke('set_autostart', { enabled: false })).value, null);

    // An entry left by an older version (no quiet start, no TryExec) counts as on, and turning it
    // on writes the new form.
    writeFileSync(autostartFile(), '[Desktop Entry]\nExec="/old/place/zelvo-vpn"\n');
    assert.equal((await session.invoke('get_autostart')).value, true);
    await session.invoke('set_autostart', { enabled: true });
    const rewritten = readFileSync(autostartFile(), 'utf8');
    assert.ok(rewritten.includes(`\nExec="${programPath}" --minimized\n`), rewritten);
    assert.ok(rewritten.includes(`\nTryExec=${programPath}\n`), rewritten);
    // An empty entry is off.
    writeFileSync(autostartFile(), '');
    assert.equal((await session.invoke('get_autostart')).value, false);
  } finally {
    await session.end();
    rmSync(autostartFile(), { force: true });
  }
});

test('VPN client links and web links reach the registered application unchanged; other schemes reach nothing', async () => {
  const received = installRecordingHandlers(home, ['hiddify', 'v2rayn', 'v2rayng', 'https', 'foo', 'file']);
  const session = await WebDriverSession.start(home);
  try {
    await waitFor('the bridge', () => session.execute('return typeof window.zelvo?.openUrl === "function";'));
    const subscription = 'https://127.0.0.1:9/sub/abc?token=x&y=1#frag';
    const clientUrls = [
      `hiddify://import/${encodeURIComponent(subscription)}`,
      `v2rayn://install-config/?url=${encodeURIComponent(subscription)}`,
      `v2rayng://install-config/?url=${encodeURIComponent(subscription)}`,
    ];
    const webUrl = 'https://example.com/path?q=1';
    // The opener refuses the client schemes, so the page falls back to window.open.
    for (const url of clientUrls) {
      const answer = await session.executeAsync(`const [url, done] = arguments;
        window.zelvo.openUrl(url).then(() => done('opened'), (e) => done(e.message));`, [url]);
      assert.equal(answer, `Not allowed to open url ${url}`);
      await session.execute('window.open(arguments[0], "_blank");', [url]);
    }
    assert.equal(await session.executeAsync(`const [url, done] = arguments;
      window.zelvo.openUrl(url).then((v) => done(v), (e) => done(e.message));`, [webUrl]), null);
    for (const url of ['file:///etc/passwd', 'foo://bar', 'javascript:alert(1)', 'data:text/html,x'])
      await session.execute('window.open(arguments[0], "_blank");', [url]);

    const expected = [...clientUrls, webUrl];
    const got = await waitFor('the handler', () => {
      const lines = received();
      return lines.length >= expected.length ? lines : null;
    });
    await sleep(1000);
    assert.deepEqual(received().sort(), expected.sort());
    assert.ok(got);
    // No second window was opened and the page did not navigate.
    assert.equal((await findWindows()).length, 1);
    assert.equal(await session.execute('return location.href;'), 'zelvo://localhost/index.html');
  } finally {
    await session.end();
  }
});

test('close hides while the flag is on; with the flag off the program ends with 0', async () => {
  const recorder = exitCodeRecorder(home);
  const session = await WebDriverSession.start(home, { binary: recorder.binary });
  try {
    await waitFor('the bridge', () => session.execute('return typeof window.zelvo?.invoke === "function";'));
    const id = await waitForWindow();
    await session.execute('window.__marker = "still here";');

    await requestClose(id);
    await waitFor('the window to hide', async () => (await windowGeometry(id)).mapState !== 'IsViewable');
    assert.equal(await session.execute('return window.__marker;'), 'still here');

    assert.equal((await session.invoke('set_minimize_to_tray', { enabled: false })).value, null);
    await session.execute('document.title;');
    // Bring it back the way a second launch does, then close it for good.
    const second = startApp(home);
    assert.equal(await second.exited, 0);
    await waitFor('the window to return', async () => (await windowGeometry(id)).mapState === 'IsViewable');
    await requestClose(id);
    await waitFor('the program to end', () => recorder.exitCode() !== undefined);
    assert.equal(recorder.exitCode(), 0);
  } finally {
    await session.end();
  }
});

test('hide-to-tray switched off in the page holds after a restart: closing then ends the program', async () => {
  const home2 = makeUserHome('tray-choice');
  try {
    let session = await WebDriverSession.start(home2);
    try {
      await waitFor('the bridge', () => session.execute('return typeof window.zelvo?.invoke === "function";'));
      await session.execute('document.getElementById("settingsBtn").click();');
      await waitFor('the settings view', () => session.execute('return document.querySelector(".view.active")?.id === "view-settings";'));
      await waitFor('the toggle read from the host', () => session.execute('return document.getElementById("trayToggle").classList.contains("on");'));
      await session.execute('document.getElementById("trayToggle").click();');
      await waitFor('the stored choice', () => session.execute('return localStorage.getItem("zvpn_tray") === "0";'));
    } finally {
      await session.end();
    }
    await waitFor('the first program to end', async () => (await findWindows({ onlyVisible: false })).length === 0);

    const recorder = exitCodeRecorder(home2);
    session = await WebDriverSession.start(home2, { binary: recorder.binary });
    try {
      await waitFor('the bridge', () => session.execute('return typeof window.zelvo?.invoke === "function";'));
      // The page hands the stored choice to the host as it starts.
      await waitFor('the host flag off', async () => (await session.invoke('get_minimize_to_tray', {})).value === false);
      const id = await waitForWindow();
      await requestClose(id);
      await waitFor('the program to end', () => recorder.exitCode() !== undefined);
      assert.equal(recorder.exitCode(), 0);
    } finally {
      await session.end();
    }
  } finally {
    removeUserHome(home2);
  }
});

test('a web link that no application can open: the window says so and shows the address', async () => {
  const home2 = makeUserHome('no-browser');
  try {
    // A desktop without any application for web pages: the system's data folders without their
    // applications (schemas, icons and MIME data stay).
    const share = join(home2.root, 'share');
    mkdirSync(share, { recursive: true });
    for (const name of readdirSync('/usr/share')) if (name !== 'applications') symlinkSync(join('/usr/share', name), join(share, name));
    const session = await WebDriverSession.start(home2, { env: { XDG_DATA_DIRS: share } });
    try {
      await waitFor('the bridge', () => session.execute('return typeof window.zelvo?.invoke === "function";'));
      await session.execute('document.getElementById("settingsBtn").click();');
      await waitFor('the settings view', () => session.execute('return document.querySelector(".view.active")?.id === "view-settings";'));
      await session.execute('document.getElementById("setBotBtn").click();');
      const text = await session.waitForText('statusText', (t) => t.startsWith('Не удалось открыть ссылку'));
      assert.ok(text.endsWith('Откройте адрес вручную: https://t.me/rorivadu_dov'), text);
      assert.equal(await session.execute('return document.getElementById("statusBar").className;'), 'status-bar err');
      assert.equal((await findWindows()).length, 1);
    } finally {
      await session.end();
    }
  } finally {
    removeUserHome(home2);
  }
});

test('a second launch hands over and ends with 0; the first window comes back', async () => {
  const logHome = makeUserHome('instance');
  const first = startApp(logHome);
  try {
    const id = await waitForWindow({ pid: first.child.pid });
    await requestClose(id);
    await waitFor('the window to hide', async () => (await windowGeometry(id)).mapState !== 'IsViewable');

    const elsewhere = join(logHome.root, 'other folder');
    mkdirSync(elsewhere);
    const second = startApp(logHome, { cwd: elsewhere, args: ['--extra', 'a|b'] });
    assert.equal(await second.exited, 0);
    await waitFor('the first window to return', async () => (await windowGeometry(id)).mapState === 'IsViewable');
    assert.equal(first.exitCode, undefined);
    assert.equal((await findWindows()).length, 1);
    const entries = logEntries(logHome);
    assert.equal(entries.length, 4);
    assert.deepEqual(entries.slice(2).map((e) => e.replace(/^cwd set to .*/, 'cwd')), ['cwd', 'launcher starting']);
  } finally {
    await first.stop();
    removeUserHome(logHome);
  }
});

test('the tray item shows its two entries on the session bus and "Закрыть Zelvo VPN" ends the program with 0', async () => {
  const trayHome = makeUserHome('tray');
  const app = startApp(trayHome);
  try {
    await waitForWindow({ pid: app.child.pid });
    // The page gives the menu its words from the start.
    const tray = await waitFor('the tray item in the page\'s words', async () => {
      const item = await trayItem();
      return item && item.items.at(-1)?.label === 'Закрыть Zelvo VPN' ? item : null;
    });
    assert.equal(tray.title, 'Zelvo VPN');
    assert.deepEqual(tray.items.map((i) => i.label), ['Открыть Zelvo VPN', 'Закрыть Zelvo VPN']);

    // "show" brings a hidden window back.
    const [id] = await findWindows({ pid: app.child.pid });
    await requestClose(id);
    await waitFor('the window to hide', async () => (await windowGeometry(id)).mapState !== 'IsViewable');
    await clickTrayItem(tray, tray.items[0].id);
    await waitFor('the window to return', async () => (await windowGeometry(id)).mapState === 'IsViewable');

    await clickTrayItem(tray, tray.items[1].id, { mayEnd: true });
    assert.equal(await app.exited, 0);
  } finally {
    await app.stop();
    removeUserHome(trayHome);
  }
});
