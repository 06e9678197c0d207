// Runs the real launcher under the X server of the test run (xvfb-run) and observes it:
// the launcher log, its windows (xdotool / xwininfo / xprop), screenshots and WebDriver.
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, writeFileSync, existsSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { createServer } from 'node:net';

const run = promisify(execFile);

export const buildDir = process.env.ZELVO_BUILD_DIR ?? join(process.cwd(), 'build-test');
export const sourceDir = process.env.ZELVO_SOURCE_DIR ?? process.cwd();
export const programPath = join(buildDir, 'zelvo-vpn');
export const artifactsDir = join(sourceDir, 'tests', 'app', 'artifacts');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `probe` until it returns a truthy value; throws with `what` after `timeoutMs`.
export async function waitFor(what, probe, timeoutMs = 20000, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; last: ${last?.message ?? last}`);
    await sleep(intervalMs);
  }
}

// A fresh set of per-user folders, as a new user on a new machine would have.
export function makeUserHome(name = 'user') {
  const root = mkdtempSync(join(tmpdir(), `zelvo-app-${name}-`));
  const dirs = {
    root,
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
  };
  for (const [key, dir] of Object.entries(dirs)) if (key !== 'root') mkdirSync(dir, { recursive: true });
  chmodSync(dirs.XDG_RUNTIME_DIR, 0o700);
  return dirs;
}

export function removeUserHome(home) {
  try {
    rmSync(home.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  } catch {
    // a web process that is still ending may write its cache meanwhile; the folder is temporary
  }
}

export function appEnv(home, extra = {}) {
  const env = { ...process.env };
  for (const key of ['HOME', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_RUNTIME_DIR'])
    env[key] = home[key];
  // Keep GLib from looking for desktop portals and accessibility buses that the test session lacks.
  env.NO_AT_BRIDGE = '1';
  env.GTK_USE_PORTAL = '0';
  return { ...env, ...extra };
}

// Registers one recording application as the desktop's handler of each URL scheme in `schemes`;
// returns a reader of the URLs it has received, in order.
export function installRecordingHandlers(home, schemes) {
  const record = join(home.root, 'handed-over.txt');
  const handler = join(home.root, 'record-url.sh');
  writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${record}"\n`, { mode: 0o755 });
  const apps = join(home.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  const types = schemes.map((scheme) => `x-scheme-handler/${scheme}`);
  writeFileSync(join(apps, 'zelvo-test-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${handler} %u\nMimeType=${types.join(';')};\nNoDisplay=true\n`);
  writeFileSync(join(home.XDG_CONFIG_HOME, 'mimeapps.list'),
    `[Default Applications]\n${types.map((t) => `${t}=zelvo-test-recorder.desktop`).join('\n')}\n`);
  return () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
}

export function logPath(home) {
  return join(home.XDG_DATA_HOME, 'Zelvo VPN', 'launcher.log');
}

export function readLog(home) {
  const path = logPath(home);
  return existsSync(path) ? readFileSync(path, 'utf8') : '';
}

// The messages of the log's entries, without their time stamps (an entry may span lines).
export function logEntries(home) {
  return readLog(home)
    .split(/^\[\d+\] /m)
    .filter((e) => e.length > 0)
    .map((e) => e.replace(/\n$/, ''));
}

// Starts the program directly (not through WebDriver).
export function startApp(home, { args = [], cwd, env = {} } = {}) {
  const child = spawn(programPath, args, { cwd: cwd ?? home.root, env: appEnv(home, env), stdio: ['ignore', 'pipe', 'pipe'] });
  const app = { child, stdout: '', stderr: '', exitCode: undefined };
  child.stdout.on('data', (d) => (app.stdout += d));
  child.stderr.on('data', (d) => (app.stderr += d));
  app.exited = new Promise((resolve) =>
    child.on('exit', (code, signal) => {
      app.exitCode = code ?? signal;
      resolve(app.exitCode);
    }),
  );
  app.stop = async () => {
    if (app.exitCode === undefined) {
      child.kill('SIGTERM');
      await Promise.race([app.exited, sleep(5000)]);
      if (app.exitCode === undefined) child.kill('SIGKILL');
    }
    return app.exited;
  };
  return app;
}

// Top-level X windows titled exactly `title`, of the given process when `pid` is given.
export async function findWindows({ title = 'Zelvo VPN', pid, onlyVisible = true } = {}) {
  const args = ['search'];
  if (onlyVisible) args.push('--onlyvisible');
  if (pid) args.push('--pid', String(pid));
  args.push('--name', `^${title}$`);
  try {
    const { stdout } = await run('xdotool', args);
    return stdout.split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

export async function waitForWindow(opts = {}, timeoutMs = 30000) {
  const ids = await waitFor('the window', async () => {
    const found = await findWindows(opts);
    return found.length ? found : null;
  }, timeoutMs);
  return ids[0];
}

// Inner geometry of a window: absolute position and size, from xwininfo.
export async function windowGeometry(id) {
  const { stdout } = await run('xwininfo', ['-id', id]);
  const read = (label) => Number(stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    x: read('Absolute upper-left X'),
    y: read('Absolute upper-left Y'),
    width: read('Width'),
    height: read('Height'),
    mapState: stdout.match(/Map State:\s+(\w+)/)[1],
  };
}

export async function windowProperties(id) {
  const { stdout } = await run('xprop', ['-id', id]);
  return stdout;
}

export async function screenSize() {
  const { stdout } = await run('xwininfo', ['-root']);
  return {
    width: Number(stdout.match(/Width:\s+(\d+)/)[1]),
    height: Number(stdout.match(/Height:\s+(\d+)/)[1]),
  };
}

export async function screenshot(id, name) {
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  await run('import', ['-window', id, path]);
  return path;
}

// Number of distinct colours in a screenshot: a blank window has one or two.
export async function distinctColours(path) {
  const { stdout } = await run('convert', [path, '-format', '%k', 'info:']);
  return Number(stdout.trim());
}

// Sends the window manager's close request (WM_DELETE_WINDOW), as a title-bar close button does.
export async function requestClose(id) {
  await run(join(buildDir, 'test-tools', 'x_close_window'), [id]);
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// A program wrapper for WebDriver runs: starts the launcher and writes its exit code to a file.
export function exitCodeRecorder(home) {
  const script = join(home.root, 'record-exit.sh');
  const exitFile = join(home.root, 'exit-code');
  writeFileSync(script, `#!/bin/sh\n"${programPath}" "$@"\necho $? > "${exitFile}"\n`, { mode: 0o755 });
  return {
    binary: script,
    exitCode: () => (existsSync(exitFile) ? Number(readFileSync(exitFile, 'utf8').trim()) : undefined),
  };
}

// The launcher's tray item on the session bus: its bus name and dbusmenu labels.
export async function trayItem(path = '/org/ayatana/NotificationItem/zelvo_vpn') {
  const { stdout } = await run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
    '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.ListNames']);
  for (const name of stdout.match(/:[0-9.]+/g) ?? []) {
    try {
      const { stdout: layout } = await run('gdbus', ['call', '--session', '--dest', name, '--object-path', `${path}/Menu`,
        '--method', 'com.canonical.dbusmenu.GetLayout', '--', '0', '-1', '[]']);
      const items = [...layout.matchAll(/\(([0-9]+), \{([^}]*)\}/g)]
        .map(([, id, props]) => ({ id: Number(id), label: props.match(/'label': <'([^']*)'>/)?.[1] }))
        .filter((item) => item.label !== undefined);
      const { stdout: props } = await run('gdbus', ['introspect', '--session', '--dest', name, '--object-path', path,
        '--only-properties']);
      return { name, path, items, title: props.match(/Title = '([^']*)'/)?.[1] };
    } catch {
      // not ours
    }
  }
  return null;
}

// An item that ends the program may end it before the menu's reply goes out: `mayEnd` accepts that.
export async function clickTrayItem(tray, id, { mayEnd = false } = {}) {
  try {
    await run('gdbus', ['call', '--session', '--dest', tray.name, '--object-path', `${tray.path}/Menu`, '--method',
      'com.canonical.dbusmenu.Event', '--', String(id), 'clicked', '<0>', '0']);
  } catch (error) {
    if (!(mayEnd && /NoReply|disconnected/.test(String(error.message)))) throw error;
  }
}

// Stand-ins for the desktop's services on the test's session bus (tests/app/tools/fake_desktop_services.c):
// "--tray-host" (a panel showing tray icons), "--notifications" (a notification server).
export async function startDesktopServices(...flags) {
  const child = spawn(join(buildDir, 'test-tools', 'fake_desktop_services'), flags, { stdio: ['pipe', 'pipe', 'pipe'] });
  const services = { child, output: '' };
  child.stdout.on('data', (d) => (services.output += d));
  child.stderr.on('data', (d) => (services.output += d));
  services.exited = new Promise((resolve) => child.on('exit', resolve));
  services.lines = (prefix) => services.output.split('\n').filter((line) => line.startsWith(prefix));
  services.send = (line) => child.stdin.write(line + '\n');
  services.stop = async () => {
    child.stdin.end();
    await Promise.race([services.exited, sleep(3000)]);
    if (child.exitCode === null) child.kill('SIGKILL');
  };
  await waitFor('the desktop services', () => services.output.includes('ready') || child.exitCode !== null, 10000);
  if (!services.output.includes('ready')) throw new Error(`desktop services did not start: ${services.output}`);
  return services;
}

// The CLIPBOARD selection's text, or null when nobody owns it.
export async function clipboardText() {
  try {
    const { stdout } = await run(join(buildDir, 'test-tools', 'x_clipboard_text'), []);
    return stdout;
  } catch {
    return null;
  }
}

// The id of the page's shown view.
export const activeView = (session) => session.execute('return document.querySelector(".view.active")?.id ?? null;');

// From the welcome view through "Войти по ключу" with `key` to the dashboard.
export async function signInWithKey(session, key) {
  await waitFor('the welcome view', async () => (await activeView(session)) === 'view-idle');
  await session.execute('document.getElementById("keyLoginIdleBtn").click();');
  await waitFor('the login view', async () => (await activeView(session)) === 'view-login');
  await session.execute(`const input = document.getElementById("loginKeyInput");
    input.value = arguments[0]; document.getElementById("loginKeyBtn").click();`, [key]);
  await waitFor('the dashboard', async () => (await activeView(session)) === 'view-dashboard');
}
