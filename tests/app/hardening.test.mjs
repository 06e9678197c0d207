// The real program where other local users, or a package upgrade, have changed its surroundings:
// folders that are not its own, a FIFO at the log's name, its own file replaced while it runs.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync, chownSync, copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, renameSync, rmSync,
} from 'node:fs';
import { join } from 'node:path';
import {
  buildDir, findWindows, logEntries, logPath, makeUserHome, programPath, removeUserHome, requestClose, sleep, startApp,
  waitFor, windowProperties,
} from './lib/harness.mjs';
import { WebDriverSession } from './lib/webdriver.mjs';

const isRoot = process.getuid() === 0;
const otherUid = process.getuid() === 65534 ? 65533 : 65534;
const uid = process.getuid();
const profileName = 'vov.oduzizev.iviroduz';

let home;
before(() => (home = makeUserHome('hardening')));
after(() => removeUserHome(home));

async function dialogOf(app) {
  for (const id of await findWindows({ pid: app.child.pid }))
    if ((await windowProperties(id)).includes('_NET_WM_WINDOW_TYPE_DIALOG')) return id;
  return null;
}

// Waits for the main window and makes sure the start did not end in the failure report.
async function assertStartedNormally(app, user) {
  await waitFor('the main window', async () => (await findWindows({ pid: app.child.pid })).length > 0, 30000);
  await sleep(1000);
  assert.equal(await dialogOf(app), null, `a failure report came up: ${app.stderr}`);
  assert.equal(app.exitCode, undefined, app.stderr);
  if (user) assert.ok(!logEntries(user).some((e) => e.includes('failed to start')), logEntries(user).join('\n'));
}

test('a private folder name taken by another user or open to others: a fresh folder of our own, and the start goes on', async (t) => {
  const cases = [
    {
      name: 'the fixed temporary folder belongs to another user (no runtime folder)',
      root: true,
      prepare(user) {
        const tmp = join(user.root, 'tmp');
        const taken = join(tmp, `zelvo-vpn-${uid}`);
        mkdirSync(taken, { recursive: true });
        chmodSync(taken, 0o700);
        chownSync(taken, otherUid, -1);
        return { env: { XDG_RUNTIME_DIR: '', TMPDIR: tmp }, base: tmp, taken };
      },
    },
    {
      name: 'the runtime folder is not 0700',
      root: false,
      prepare(user) {
        chmodSync(user.XDG_RUNTIME_DIR, 0o755);
        return { env: {}, base: user.XDG_RUNTIME_DIR, taken: user.XDG_RUNTIME_DIR };
      },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, { skip: c.root && !isRoot ? 'only root can give a folder to another user' : false }, async () => {
      const user = makeUserHome('private-folder');
      const app = (() => {
        const { env, base, taken } = c.prepare(user);
        const started = startApp(user, { env });
        started.base = base;
        started.taken = taken;
        return started;
      })();
      try {
        await assertStartedNormally(app, user);
        const fresh = readdirSync(app.base).filter((n) => n.startsWith(`zelvo-vpn-${uid}-`));
        assert.equal(fresh.length, 1, readdirSync(app.base).join(' '));
        assert.ok(existsSync(join(app.base, fresh[0], 'zelvo-vpn-tray-icon.png')));
        assert.equal(existsSync(join(app.taken, 'zelvo-vpn-tray-icon.png')), false);
        assert.match(app.stderr, /using .*zelvo-vpn-\d+-\w{6} instead/);
      } finally {
        await app.stop();
        removeUserHome(user);
      }
    });
  }
});

test('a FIFO at the log\'s name does not hold the start; the log goes to standard error', async () => {
  const user = makeUserHome('fifo-log');
  mkdirSync(join(user.XDG_DATA_HOME, 'Zelvo VPN'), { recursive: true, mode: 0o700 });
  execFileSync('mkfifo', [logPath(user)]);
  const app = startApp(user);
  try {
    await assertStartedNormally(app);
    assert.match(app.stderr, /zelvo-vpn: the log file cannot be used: .*launcher\.log: .*; log entries go to standard error\n/);
    assert.match(app.stderr, /^\[\d+\] launcher starting$/m);
  } finally {
    await app.stop();
    removeUserHome(user);
  }
});

test('another user\'s data folder receives no log', { skip: isRoot ? false : 'only root can give a folder away' }, async () => {
  const user = makeUserHome('theirs-log');
  const folder = join(user.XDG_DATA_HOME, 'Zelvo VPN');
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  chownSync(folder, otherUid, -1);
  const app = startApp(user);
  try {
    await assertStartedNormally(app);
    assert.deepEqual(readdirSync(folder), []);
    assert.match(app.stderr, /the log file cannot be used: .*Zelvo VPN belongs to another user \(uid \d+\)/);
    assert.match(app.stderr, /^\[\d+\] launcher starting$/m);
  } finally {
    await app.stop();
    removeUserHome(user);
  }
});

test('a profile folder held by another user ends the start with the reason, before any session reaches it', { skip: isRoot ? false : 'only root can give a folder away' }, async () => {
  const user = makeUserHome('theirs-profile');
  const profile = join(user.XDG_DATA_HOME, profileName);
  mkdirSync(profile, { recursive: true, mode: 0o755 });
  chownSync(profile, otherUid, -1);
  const app = startApp(user);
  try {
    const dialog = await waitFor('the error dialog', () => dialogOf(app), 30000);
    const entries = logEntries(user);
    assert.match(entries.at(-1), new RegExp(`^Zelvo VPN failed to start:\\nthe web view profile folder cannot be used: .*${profileName} belongs to another user \\(uid ${otherUid}\\)\\n`));
    assert.deepEqual(readdirSync(profile), []);
    await requestClose(dialog);
    assert.equal(await app.exited, 1);
  } finally {
    await app.stop();
    removeUserHome(user);
  }
});

test('after the program file is replaced while it runs, autostart names the program and the update finds its module', async () => {
  // An installed layout: the program in bin/, its update module in lib/<program>/.
  const prefix = join(home.root, 'usr');
  const installed = join(prefix, 'bin', 'zelvo-vpn');
  mkdirSync(join(prefix, 'bin'), { recursive: true });
  mkdirSync(join(prefix, 'lib', 'zelvo-vpn'), { recursive: true });
  copyFileSync(programPath, installed);
  chmodSync(installed, 0o755);
  copyFileSync(join(buildDir, 'zelvo-vpn-updater.so'), join(prefix, 'lib', 'zelvo-vpn', 'zelvo-vpn-updater.so'));
  const autostartFile = join(home.XDG_CONFIG_HOME, 'autostart', 'DiverIVE.desktop');

  const session = await WebDriverSession.start(home, { binary: installed });
  try {
    await waitFor('the bridge', () => session.execute('return typeof window.zelvo?.invoke === "function";'));
    // As a package upgrade does: the new file is written beside the old one and renamed over it.
    copyFileSync(programPath, `${installed}.dpkg-new`);
    chmodSync(`${installed}.dpkg-new`, 0o755);
    renameSync(`${installed}.dpkg-new`, installed);

    assert.deepEqual(await session.invoke('set_autostart', { enabled: true }), { ok: true, value: null });
    const entry = readFileSync(autostartFile, 'utf8');
    assert.ok(entry.includes(`Exec="${installed}" --minimized\n`), entry);

    // No release statement: the module is loaded and its own check refuses the call before any download.
    const update = await session.invoke('download_and_run_update', { url: 'https://127.0.0.1:1/setup.exe' });
    assert.equal(update.ok, false);
    assert.doesNotMatch(update.error, /not found/);
    assert.match(update.error, /^update refused: /);
  } finally {
    await session.end();
    rmSync(autostartFile, { force: true });
  }
});
