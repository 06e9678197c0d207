// The self-update from the banner to the desktop's package installer, in the real program with the demo service.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import { logEntries, waitFor, exitCodeRecorder, sleep, makeUserHome, removeUserHome } from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';
import { useHomeAndDemo } from './lib/demo.mjs';

let home;
let demo;
let handedOver;
useHomeAndDemo('update', (made) => {
  ({ home, demo } = made);
  handedOver = installPackageHandler(home);
});

// A recording "software installer" as the desktop's default for Debian packages: it notes the file
// it was given and a copy of its bytes.
function installPackageHandler(h) {
  const record = join(h.root, 'package-opened.txt');
  const handler = join(h.root, 'record-package.sh');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${record}"\ncat "$1" > "${record}.bytes"\n`, { mode: 0o755 });
  const apps = join(h.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  const type = 'application/vnd.debian.binary-package';
  writeFileSync(join(apps, 'zelvo-test-package-installer.desktop'),
    `[Desktop Entry]\nType=Application\nName=Package recorder\nExec=${handler} %f\nMimeType=${type};\nNoDisplay=true\n`);
  writeFileSync(join(h.XDG_CONFIG_HOME, 'mimeapps.list'), `[Default Applications]\n${type}=zelvo-test-package-installer.desktop\n`);
  return {
    files: () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []),
    bytes: () => readFileSync(`${record}.bytes`, 'utf8'),
  };
}

// The folders the updates made in the private runtime folder: one per update, "zelvo-update-<16 hex>".
const updateFolders = () => readdirSync(home.XDG_RUNTIME_DIR).filter((name) => name.startsWith('zelvo-update-'));

const bannerShown = 'const b = document.getElementById("updateBanner"); return b.classList.contains("show") && getComputedStyle(b).display !== "none";';

test('"Обновить" on Linux takes the Linux release, verifies it and hands the package to the desktop; the program runs on', async () => {
  const marker = `#!/bin/sh\n# package stand-in ${Date.now()}\n`;
  await demo.control('release', { version: '5.1.0', installer: marker });
  const recorder = exitCodeRecorder(home);
  const session = await WebDriverSession.start(home, { binary: recorder.binary });
  try {
    await waitFor('the update banner', () => session.execute(bannerShown));
    const asked = (await demo.get('/__test/requests?path=/api/v1/downloads/latest')).requests;
    assert.ok(asked.length > 0, 'no release was asked for');
    assert.deepEqual([...new Set(asked.map((r) => r.query.platform))], ['LINUX']);
    await session.execute('document.getElementById("updateBtn").click();');
    await session.waitForText('statusText', (t) => t === 'Пакет обновления открыт в установщике приложений', 60000);
    await waitFor('the package installer to be handed the package', () => handedOver.files().length > 0, 30000);
    // In a folder of its own, only this user's, holding the package alone.
    const folders = updateFolders();
    assert.equal(folders.length, 1);
    assert.match(folders[0], /^zelvo-update-[0-9a-f]{16}$/);
    const folder = join(home.XDG_RUNTIME_DIR, folders[0]);
    assert.equal(statSync(folder).mode & 0o777, 0o700);
    assert.deepEqual(readdirSync(folder), ['zelvo-vpn-update.deb']);
    const pkg = join(folder, 'zelvo-vpn-update.deb');
    assert.deepEqual(handedOver.files(), [pkg]);
    assert.equal(handedOver.bytes(), marker);
    // Never "/S", never an exit: the window is still there and answers.
    assert.equal(recorder.exitCode(), undefined);
    assert.equal(await session.execute('return document.getElementById("updateBtn").disabled;'), false);
    const fileUrl = (await demo.get('/api/v1/downloads/latest?platform=LINUX')).fileUrl;
    assert.deepEqual(logEntries(home).slice(-3), [
      `update download start: ${fileUrl}`,
      `update downloaded to ${pkg}`,
      'update package handed to the desktop',
    ]);
  } finally {
    await session.end();
  }
});

test('a desktop without an application for packages: the verified package stays, the page says so and offers its folder', async (t) => {
  const type = 'application/vnd.debian.binary-package';
  if (!/No default applications/.test(execFileSync('gio', ['mime', type], { encoding: 'utf8' })))
    return t.skip(`this system has a default application for ${type}`);
  const own = makeUserHome('update-no-handler');
  const marker = `#!/bin/sh\n# package stand-in ${Date.now()}\n`;
  await demo.control('release', { version: '5.1.0', installer: marker });
  const session = await WebDriverSession.start(own);
  try {
    await waitFor('the update banner', () => session.execute(bannerShown));
    await session.execute('document.getElementById("updateBtn").click();');
    await session.waitForText('statusText', (text) => text.startsWith('Не найдено приложение для установки пакетов.'), 60000);
    // Kept in its own update folder.
    const kept = readdirSync(own.XDG_RUNTIME_DIR).filter((name) => /^zelvo-update-[0-9a-f]{16}$/.test(name));
    assert.equal(kept.length, 1);
    const pkg = join(own.XDG_RUNTIME_DIR, kept[0], 'zelvo-vpn-update.deb');
    assert.equal(readFileSync(pkg, 'utf8'), marker);
    assert.equal(logEntries(own).at(-1), 'update package kept: no application opens it');
    assert.equal(await session.execute('return getComputedStyle(document.getElementById("updateRevealBtn")).display !== "none";'), true);
    assert.deepEqual(await session.invoke('get_update_progress'),
      { ok: true, value: { phase: 'idle', received: marker.length, total: marker.length, verified: true, package: pkg } });
  } finally {
    await session.end();
    removeUserHome(own);
  }
});

test('a release whose statement does not hold — a bad signature, an older release under a newer label, another platform\'s, a pre-release for a stable build — is neither fetched nor offered in the browser', async () => {
  const cases = [
    { name: 'bad signature', release: { version: '5.1.0', badSignature: true } },
    { name: 'rollback', release: { version: '5.2.0', statementVersion: '4.9.0' } },
    { name: 'the Windows setup\'s statement', release: { version: '5.1.0', statementPlatform: 'WINDOWS' } },
    { name: 'a signed pre-release', release: { version: '5.1.0-beta.1' } },
    { name: 'the beta channel', release: { version: '5.1.0', channel: 'beta' } },
  ];
  for (const c of cases) {
    await demo.control('release', { ...c.release, installer: '#!/bin/sh\necho refused\n' });
    await demo.control('requests/clear', {});
    for (const name of updateFolders()) rmSync(join(home.XDG_RUNTIME_DIR, name), { recursive: true, force: true });
    const before = handedOver.files().length;
    const session = await WebDriverSession.start(home);
    try {
      await waitFor('the update banner', () => session.execute(bannerShown));
      // Record any attempt to open the refused release in the browser instead of opening it.
      await session.execute(`window.__opened = []; window.zelvo.openUrl = async (u) => { window.__opened.push(u); return null; };
        window.open = (u) => { window.__opened.push(u); return null; }; document.getElementById("updateBtn").click();`);
      await session.waitForText('statusText', (t) => t === 'Не удалось подтвердить подлинность обновления — оно не установлено', 60000);
      await sleep(500);
      assert.deepEqual(await session.execute('return window.__opened;'), [], c.name);
      assert.equal(handedOver.files().length, before, c.name);
      assert.deepEqual(updateFolders(), [], c.name);
      // The installer itself was never asked for.
      assert.deepEqual((await demo.get('/__test/requests?path=/downloads/*')).requests, [], c.name);
    } finally {
      await session.end();
    }
  }
});
