// The real program from start to end: log, window, page, policy, profile, failure report.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, rmSync } from 'node:fs';
import {
  buildDir, requestClose, sleep, makeUserHome, removeUserHome, startApp, logEntries, waitForWindow, windowGeometry,
  windowProperties, screenSize, screenshot, distinctColours, waitFor, findWindows,
} from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';

let home;
before(() => (home = makeUserHome('startup')));
after(() => removeUserHome(home));

test('starts with its two log lines and one centred 900 x 680 window showing the page', async () => {
  const app = startApp(home, { cwd: '/' });
  try {
    const id = await waitForWindow({ pid: app.child.pid });
    assert.deepEqual(logEntries(home), [`cwd set to ${buildDir}`, 'launcher starting']);

    const geometry = await windowGeometry(id);
    const screen = await screenSize();
    assert.equal(geometry.width, 900);
    assert.equal(geometry.height, 680);
    assert.equal(geometry.x, Math.floor((screen.width - 900) / 2));
    assert.equal(geometry.y, Math.floor((screen.height - 680) / 2));

    const props = await windowProperties(id);
    assert.match(props, /_NET_WM_NAME\(UTF8_STRING\) = "Zelvo VPN"/);
    assert.match(props, /program specified minimum size: 540 by 480/);
    assert.match(props, /_NET_WM_ICON\(CARDINAL\)/);
    assert.equal((await findWindows({ pid: app.child.pid })).length, 1);

    // The page has painted: a blank window has one or two colours.
    const shot = await waitFor('a painted page', async () => {
      const path = await screenshot(id, 'startup-window');
      return (await distinctColours(path)) > 50 ? path : null;
    });
    assert.ok(shot);
  } finally {
    await app.stop();
  }
});

test('at 2x scaling the window and its minimum fit the screen\'s work area', async () => {
  // 1280 x 1024 at 2x is 640 x 512: the declared 900 x 680 (minimum 540 x 480) would overhang it.
  const app = startApp(home, { env: { GDK_SCALE: '2' } });
  try {
    const id = await waitForWindow({ pid: app.child.pid });
    const screen = await screenSize();
    const geometry = await windowGeometry(id);
    // Logical 640 wide, and 512 less room for a title bar: in physical pixels on the X screen.
    assert.deepEqual([geometry.width, geometry.height], [1280, (512 - 40) * 2]);
    assert.ok(geometry.x >= 0 && geometry.y >= 0, JSON.stringify(geometry));
    assert.ok(geometry.x + geometry.width <= screen.width && geometry.y + geometry.height <= screen.height);
    const minimum = (await windowProperties(id)).match(/program specified minimum size: (\d+) by (\d+)/);
    assert.ok(minimum, 'a minimum size hint');
    assert.ok(Number(minimum[1]) <= screen.width && Number(minimum[2]) <= screen.height, minimum[0]);
  } finally {
    await app.stop();
  }
});

test('the page runs under its served policy and keeps local storage across restarts', async () => {
  let session = await WebDriverSession.start(home);
  try {
    assert.equal(await session.execute('return location.href;'), 'zelvo://localhost/index.html');
    // The page's own hashed script ran: the boot replaced the version tag from its constant.
    await session.waitForText('versionTag', (t) => t === 'v5.0.0');
    // The boot's view switch completes (it waits for animation frames).
    await waitFor('the welcome view', () => session.execute('return document.querySelector(".view.active")?.id === "view-idle";'));
    // Any other inline script is refused: the hash source switches 'unsafe-inline' off.
    const inlineRan = await session.executeAsync(`
      const done = arguments[0];
      window.__probeRan = false;
      const s = document.createElement('script');
      s.textContent = 'window.__probeRan = true;';
      document.body.appendChild(s);
      setTimeout(() => done(window.__probeRan), 100);`);
    assert.equal(inlineRan, false);
    await session.execute('localStorage.setItem("zvpn_probe", "kept");');
  } finally {
    await session.end();
  }

  session = await WebDriverSession.start(home);
  try {
    assert.equal(await session.execute('return localStorage.getItem("zvpn_probe");'), 'kept');
  } finally {
    await session.end();
  }
});

test('without a display the failure report goes to the log and standard error, exit code 1', async () => {
  const failing = makeUserHome('nodisplay');
  try {
    const app = startApp(failing, { env: { DISPLAY: '', WAYLAND_DISPLAY: '' } });
    assert.equal(await app.exited, 1);
    const entries = logEntries(failing);
    assert.equal(entries.length, 3);
    const report = entries[2];
    assert.match(report, /^Zelvo VPN failed to start:\ncannot open display: .+\n\nLog: .+\/launcher\.log\n\n/);
    assert.ok(report.endsWith('If WebView2 is missing, install:\nhttps://go.microsoft.com/fwlink/p/?LinkId=2124703'));
    assert.ok(app.stderr.includes(report), app.stderr);
  } finally {
    removeUserHome(failing);
  }
});

test('a failure once the display is open: the report in the log and in a "Zelvo VPN" dialog, exit 1 when dismissed', async () => {
  const failing = makeUserHome('traybroken');
  try {
    // The tray icon cannot be written when the runtime folder is a plain file.
    rmSync(failing.XDG_RUNTIME_DIR, { recursive: true });
    writeFileSync(failing.XDG_RUNTIME_DIR, '');
    const app = startApp(failing);
    const dialog = await waitFor('the error dialog', async () => {
      for (const id of await findWindows({ pid: app.child.pid }))
        if ((await windowProperties(id)).includes('_NET_WM_WINDOW_TYPE_DIALOG')) return id;
      return null;
    });
    const entries = logEntries(failing);
    assert.equal(entries.length, 3);
    assert.match(entries[2], /^Zelvo VPN failed to start:\nthe tray icon could not be written: .+\n\nLog: .+\/launcher\.log\n\nIf WebView2 is missing, install:\nhttps:\/\/go\.microsoft\.com\/fwlink\/p\/\?LinkId=2124703$/);
    // The program waits for the user before it ends.
    await sleep(500);
    assert.equal(app.exitCode, undefined);
    await requestClose(dialog);
    assert.equal(await app.exited, 1);
  } finally {
    removeUserHome(failing);
  }
});
