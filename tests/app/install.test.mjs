// Installing the launcher as a Linux desktop application: cmake --install lays out the program,
// desktop entry, icons and metainfo, which the desktop's own validators accept; the Debian
// package carries them with its dependencies, and the program it installs starts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';
import { mkdtempSync, readFileSync, readdirSync, existsSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildDir, makeUserHome, removeUserHome, appEnv, waitFor, findWindows, windowProperties, readLog } from './lib/harness.mjs';

const run = promisify(execFile);
const APP_ID = 'vov.oduzizev.iviroduz';
const ICON_SIZES = [16, 24, 32, 48, 64, 256];

let scratch;
let home;
before(() => {
  scratch = mkdtempSync(join(tmpdir(), 'zelvo-install-'));
  home = makeUserHome('installed');
});
after(() => {
  removeUserHome(home);
  rmSync(scratch, { recursive: true, force: true });
});

const desktopKey = (text, key) => text.match(new RegExp(`^${key}=(.*)$`, 'm'))?.[1];

test('cmake --install: program, desktop entry, icons of every rendered size and metainfo, all valid', async () => {
  const prefix = join(scratch, 'prefix');
  await run('cmake', ['--install', buildDir, '--prefix', prefix]);
  const desktop = join(prefix, 'share/applications', `${APP_ID}.desktop`);
  const metainfo = join(prefix, 'share/metainfo', `${APP_ID}.metainfo.xml`);
  const expected = [
    join(prefix, 'bin/zelvo-vpn'), join(prefix, 'lib/zelvo-vpn/zelvo-vpn-updater.so'), desktop, metainfo,
    ...ICON_SIZES.map((s) => join(prefix, `share/icons/hicolor/${s}x${s}/apps/zelvo-vpn.png`)),
    join(prefix, 'share/icons/hicolor/scalable/apps/zelvo-vpn.svg'),
  ];
  for (const file of expected) assert.ok(existsSync(file), file);
  for (const s of ICON_SIZES) {
    const { stdout } = await run('identify', ['-format', '%wx%h', join(prefix, `share/icons/hicolor/${s}x${s}/apps/zelvo-vpn.png`)]);
    assert.equal(stdout, `${s}x${s}`);
  }
  const entry = readFileSync(desktop, 'utf8');
  assert.equal(desktopKey(entry, 'Exec'), 'zelvo-vpn');
  assert.equal(desktopKey(entry, 'Icon'), 'zelvo-vpn');
  await run('desktop-file-validate', [desktop]);
  const { stdout } = await run('appstreamcli', ['validate', '--no-net', '--explain', metainfo]);
  assert.match(stdout, /Validation was successful/);
});

test('the Debian package: its dependencies, its files, and the program it installs starts with the window class its entry names', async () => {
  const out = join(scratch, 'deb');
  await run('cpack', ['-G', 'DEB', '--config', join(buildDir, 'CPackConfig.cmake'), '-B', out], { maxBuffer: 1 << 24 });
  const deb = readdirSync(out).find((f) => f.endsWith('.deb'));
  assert.ok(deb, 'a .deb was made');
  const debPath = join(out, deb);
  const field = async (name) => (await run('dpkg-deb', ['-f', debPath, name])).stdout.trim();
  assert.equal(await field('Package'), 'zelvo-vpn');
  assert.equal(await field('Version'), '5.0.0');
  const depends = (await field('Depends')).split(/,\s*/).map((d) => d.split(' ')[0]);
  for (const pkg of ['libgtk-3-0', 'libwebkit2gtk-4.1-0', 'libayatana-appindicator3-1', 'libcurl4', 'libqrencode4', 'ca-certificates'])
    assert.ok(depends.includes(pkg), `Depends names ${pkg}: ${depends.join(', ')}`);
  const { stdout: listing } = await run('dpkg-deb', ['-c', debPath]);
  for (const p of ['./usr/bin/zelvo-vpn', './usr/lib/zelvo-vpn/zelvo-vpn-updater.so', `./usr/share/applications/${APP_ID}.desktop`, `./usr/share/metainfo/${APP_ID}.metainfo.xml`,
    './usr/share/icons/hicolor/256x256/apps/zelvo-vpn.png'])
    assert.ok(listing.includes(p), p);

  const root = join(scratch, 'root');
  await run('dpkg', ['-x', debPath, root]);
  const program = join(root, 'usr/bin/zelvo-vpn');
  const entry = readFileSync(join(root, 'usr/share/applications', `${APP_ID}.desktop`), 'utf8');
  const child = spawn(program, [], { cwd: home.root, env: appEnv(home), stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(code ?? signal)));
  try {
    const [id] = await waitFor('the installed program\'s window', async () => {
      const ids = await findWindows({ pid: child.pid });
      return ids.length ? ids : null;
    }, 30000);
    assert.match(readLog(home), /launcher starting/);
    const wmClass = (await windowProperties(id)).match(/^WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"$/m);
    assert.ok(wmClass, 'the window has a class');
    assert.equal(desktopKey(entry, 'StartupWMClass'), wmClass[2]);
  } finally {
    child.kill('SIGTERM');
    const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r('still running'), 5000))]);
    if (code === 'still running') child.kill('SIGKILL');
    if (code !== 0 && code !== 'SIGTERM') console.log(output);
  }
});
