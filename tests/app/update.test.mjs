// The self-update from the banner to the started installer, in the real program with the demo service.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { logEntries, waitFor, exitCodeRecorder, sleep } from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';
import { useHomeAndDemo } from './lib/demo.mjs';

let home;
let demo;
useHomeAndDemo('update', (made) => ({ home, demo } = made));

test('"Обновить" downloads the signed installer, starts it with /S and the program exits 0', async () => {
  const argsFile = join(home.root, 'installer-args.txt');
  await demo.control('release', {
    version: '5.1.0',
    installer: `#!/bin/sh\nprintf '%s\\n' "$@" > "${argsFile}"\n`,
  });
  const recorder = exitCodeRecorder(home);
  const session = await WebDriverSession.start(home, { binary: recorder.binary });
  try {
    await waitFor('the update banner', () =>
      session.execute('const b = document.getElementById("updateBanner"); return b.classList.contains("show") && getComputedStyle(b).display !== "none";'));
    await session.execute('document.getElementById("updateBtn").click();');
    await waitFor('the program to end', () => recorder.exitCode() !== undefined, 60000);
    assert.equal(recorder.exitCode(), 0);
    await waitFor('the installer to run', () => existsSync(argsFile));
    assert.equal(readFileSync(argsFile, 'utf8'), '/S\n');
    const entries = logEntries(home);
    const installer = join(home.XDG_RUNTIME_DIR, 'diverive-update-setup.exe');
    const fileUrl = (await demo.get('/api/v1/downloads/latest?platform=WINDOWS')).fileUrl;
    assert.deepEqual(entries.slice(-3), [
      `update download start: ${fileUrl}`,
      `update downloaded to ${installer}`,
      'installer started; exiting app',
    ]);
  } finally {
    await session.end();
  }
});

test('an installer whose signature does not verify is not started, nor offered in the browser; the page says it is unverified', async () => {
  const argsFile = join(home.root, 'bad-installer-args.txt');
  await demo.control('release', {
    version: '5.1.0',
    installer: `#!/bin/sh\necho ran > "${argsFile}"\n`,
    badSignature: true,
  });
  const session = await WebDriverSession.start(home);
  try {
    await waitFor('the update banner', () =>
      session.execute('return document.getElementById("updateBanner").classList.contains("show");'));
    // Record any attempt to open the refused installer in the browser instead of opening it.
    await session.execute(`window.__opened = []; window.zelvo.openUrl = async (u) => { window.__opened.push(u); return null; };
      window.open = (u) => { window.__opened.push(u); return null; }; document.getElementById("updateBtn").click();`);
    await session.waitForText('statusText', (t) => t === 'Не удалось подтвердить подлинность обновления — оно не установлено', 60000);
    await sleep(500);
    assert.deepEqual(await session.execute('return window.__opened;'), []);
    assert.equal(existsSync(argsFile), false);
    assert.equal(existsSync(join(home.XDG_RUNTIME_DIR, 'diverive-update-setup.exe')), false);
  } finally {
    await session.end();
  }
});
