// The side-by-side benchmark: the launcher against the bare reference window (reference_window.cpp),
// runs interleaved, one table of min / median / max per side and the ratio of the medians.
// Started by compare.sh under a virtual X server and a session bus of its own.
//   node compare.mjs BUILD_DIR [ROUNDS] [HIDDEN_SECONDS] [UNLOAD_CYCLES]
import { spawn, execFile } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { programs } from './compare_programs.mjs';
import { pssByKind, pssByRole } from './process_tree.mjs';

const run = promisify(execFile);
const [buildDir, roundsText, hiddenText, cyclesText] = process.argv.slice(2);
const rounds = Number(roundsText ?? 5);
const hiddenSeconds = Number(hiddenText ?? 60);
// Hide → unload → show cycles of the launcher's tray unloading run.
const unloadCycles = Number(cyclesText ?? 30);
// In that run the launcher lets its web view go this long after hiding (a test build's override of
// the minutes a user's build waits).
const unloadDelayMs = 2000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const programPath = (name) => join(buildDir, programs[name]);

// A panel that shows tray icons on this session bus: closing the launcher then hides it behind its
// icon, as on a desktop with a tray (with no tray host it would only be minimized).
const trayHost = spawn(programPath('trayHost'), ['--tray-host'],
  { stdio: ['pipe', 'pipe', 'ignore'] });
await new Promise((resolve, reject) => {
  let said = '';
  trayHost.stdout.on('data', (d) => { said += d; if (said.includes('ready')) resolve(); });
  trayHost.on('exit', () => reject(new Error('the stand-in tray host did not start')));
});
process.on('exit', () => trayHost.kill());
// The page times the bridge this long after boot, after the memory sample at 5 s.
const bridgeDelayMs = 6000;
// After the bridge timing, the shown window idles this long before its footprint is taken and it is hidden.
const settleMs = 3000;

function makeHome(name) {
  const root = mkdtempSync(join(tmpdir(), `zelvo-compare-${name}-`));
  const env = { HOME: join(root, 'home'), XDG_DATA_HOME: join(root, 'data'), XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CACHE_HOME: join(root, 'cache'), XDG_RUNTIME_DIR: join(root, 'runtime') };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true });
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  return { root, env };
}

const sides = {
  launcher: {
    home: makeHome('launcher'),
    command: (home) => [programPath('launcher'), []],
    title: 'Zelvo VPN',
    extraEnv: { ZELVO_INSTANCE_NAME: `zelvo-compare-${process.pid}` },
  },
  reference: {
    home: makeHome('reference'),
    command: (home) => [programPath('reference'),
      [join(buildDir, 'page'), join(home.env.XDG_DATA_HOME, 'reference-profile')]],
    title: 'Zelvo VPN reference',
    extraEnv: {},
  },
};

// Voluntary context switches of the main thread: each is one sleep of the UI loop after a wake-up
// (preemptions on a busy machine are not counted).
function mainThreadWakeups(pid) {
  const status = readFileSync(`/proc/${pid}/task/${pid}/status`, 'utf8');
  return Number(status.match(/^voluntary_ctxt_switches:\s+(\d+)/m)[1]);
}

function start(side) {
  const [program, args] = side.command(side.home);
  const env = { ...process.env, ...side.home.env, NO_AT_BRIDGE: '1', GTK_USE_PORTAL: '0',
    ZELVO_BENCH_MARKS: String(bridgeDelayMs), ...side.extraEnv };
  const startedNs = process.hrtime.bigint();
  const child = spawn(program, args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const proc = { child, startedNs, marks: new Map(), waiters: [], stderr: '' };
  proc.exited = new Promise((resolve) => child.on('exit', resolve));
  let pending = '';
  child.stderr.on('data', (chunk) => {
    pending += chunk;
    let newline;
    while ((newline = pending.indexOf('\n')) >= 0) {
      const line = pending.slice(0, newline);
      pending = pending.slice(newline + 1);
      const found = line.match(/^zelvo-mark (\d+) (.*)$/);
      if (!found) { proc.stderr += line + '\n'; continue; }
      const mark = JSON.parse(found[2]);
      // Marks carry CLOCK_MONOTONIC microseconds, the clock process.hrtime reads.
      const atMs = Number(BigInt(found[1]) * 1000n - startedNs) / 1e6;
      proc.marks.set(mark.name, { atMs, value: mark.value });
      proc.waiters = proc.waiters.filter((w) => !(w.name === mark.name && (w.resolve(proc.marks.get(mark.name)), true)));
    }
  });
  // The first `name` mark at or after `sinceMs` (a page loaded again prints its marks again).
  proc.markAfter = async (name, sinceMs, timeoutMs = 60000) => {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const seen = proc.marks.get(name);
      if (seen && seen.atMs >= sinceMs) return seen;
      if (Date.now() > deadline) throw new Error(`no new "${name}" mark from ${program}\n${proc.stderr}`);
      await sleep(5);
    }
  };
  proc.mark = (name, timeoutMs = 60000) => {
    if (proc.marks.has(name)) return Promise.resolve(proc.marks.get(name));
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no "${name}" mark from ${program} in ${timeoutMs} ms\n${proc.stderr}`)), timeoutMs);
      proc.waiters.push({ name, resolve: (m) => { clearTimeout(timer); resolve(m); } });
    });
  };
  proc.stop = async () => {
    child.kill('SIGTERM');
    const ended = await Promise.race([proc.exited.then(() => true), sleep(5000).then(() => false)]);
    if (!ended) { child.kill('SIGKILL'); await proc.exited; }
  };
  return proc;
}

async function windowOf(pid, title) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', `^${title}$`])
    .catch(() => ({ stdout: '' }));
  return stdout.split('\n').filter(Boolean)[0];
}

async function measure(side) {
  const proc = start(side);
  try {
    const mapped = await proc.mark('mapped');
    const booted = await proc.mark('booted');
    await sleep(Math.max(0, booted.atMs + 5000 - Number(process.hrtime.bigint() - proc.startedNs) / 1e6));
    const pss = pssByRole(proc.child.pid).total;
    const bridge = (await proc.mark('bridge', bridgeDelayMs + 60000)).value;
    if (bridge.error) throw new Error(`bridge timing failed: ${bridge.error}`);
    // The settled shown footprint the hidden one is held to: the same page, just before it is hidden.
    await sleep(settleMs);
    const shown = pssByRole(proc.child.pid);
    // Hidden as the title bar's close button hides it (the launcher keeps running in the tray).
    const id = await windowOf(proc.child.pid, side.title);
    if (!id) throw new Error(`no visible window of ${side.title}`);
    await run(programPath('closeWindow'), [id]);
    await sleep(1000);
    if (await windowOf(proc.child.pid, side.title)) throw new Error(`${side.title} did not hide`);
    const before = mainThreadWakeups(proc.child.pid);
    await sleep(hiddenSeconds * 1000);
    const wakeups = ((mainThreadWakeups(proc.child.pid) - before) * 60) / hiddenSeconds;
    const hidden = pssByRole(proc.child.pid);
    const ratio = (role) => (shown[role] > 0 ? hidden[role] / shown[role] : 0);
    return { mapped: mapped.atMs, booted: booted.atMs, pss, bridgeSmall: bridge.small,
      bridgeLarge: bridge.large, bareSmall: bridge.bareSmall, wakeups, shown, hidden, hiddenPss: hidden.total,
      hiddenRatio: ratio('total'), hiddenRatioUi: ratio('ui'), hiddenRatioWeb: ratio('web'),
      hiddenRatioNetwork: ratio('network') };
  } finally {
    await proc.stop();
  }
}

// The program's WebKit helpers of one kind (names as the kernel cuts them to 15 characters).
async function helpersNamed(pid, name) {
  const { stdout } = await run('pgrep', ['-P', String(pid), '-x', name]).catch(() => ({ stdout: '' }));
  return stdout.split('\n').filter(Boolean);
}

// The launcher alone: hidden past its unload delay its web view goes; shown again (as a second
// launch shows it) the page comes back. Unloaded footprint and wake-ups, show → booted per cycle,
// and the shown footprint after the first cycle against after the last.
async function measureUnloading() {
  const side = { ...sides.launcher, extraEnv: { ...sides.launcher.extraEnv,
    ZELVO_TRAY_UNLOAD_DELAY_MS: String(unloadDelayMs) } };
  const proc = start(side);
  const pid = proc.child.pid;
  const sinceStartMs = () => Number(process.hrtime.bigint() - proc.startedNs) / 1e6;
  const hideAndUnload = async () => {
    const id = await windowOf(pid, side.title);
    if (!id) throw new Error('no visible launcher window to hide');
    await run(programPath('closeWindow'), [id]);
    const deadline = Date.now() + unloadDelayMs + 20000;
    while ((await helpersNamed(pid, 'WebKitWebProces')).length > 0) {
      if (Date.now() > deadline) throw new Error('the web process did not end after hiding');
      await sleep(50);
    }
  };
  const showAndBoot = async () => {
    const requestedMs = sinceStartMs();
    const [program] = side.command(side.home);
    await run(program, [], { env: { ...process.env, ...side.home.env, NO_AT_BRIDGE: '1', GTK_USE_PORTAL: '0',
      ZELVO_BENCH_MARKS: String(bridgeDelayMs), ...side.extraEnv } });
    const booted = await proc.markAfter('booted', requestedMs);
    return booted.atMs - requestedMs;
  };
  try {
    await proc.mark('booted');
    await sleep(settleMs + 2000);
    const shown = pssByRole(pid);
    await hideAndUnload();
    await sleep(5000);
    const unloaded = pssByRole(pid);
    const unloadedKinds = pssByKind(pid);
    const networkLeft = (await helpersNamed(pid, 'WebKitNetworkPr')).length;
    const wakeSeconds = Math.min(hiddenSeconds, 30);
    const before = mainThreadWakeups(pid);
    await sleep(wakeSeconds * 1000);
    const wakeups = ((mainThreadWakeups(pid) - before) * 60) / wakeSeconds;
    const showMs = [];
    let afterFirst;
    for (let cycle = 1; cycle <= unloadCycles; cycle++) {
      showMs.push(await showAndBoot());
      if (cycle === 1 || cycle === unloadCycles) {
        await sleep(settleMs);
        if (cycle === 1) afterFirst = pssByRole(pid);
      }
      if (cycle < unloadCycles) await hideAndUnload();
      process.stderr.write(`unload cycle ${cycle}/${unloadCycles} done\n`);
    }
    const afterLast = pssByRole(pid);
    return { shown, unloaded, unloadedKinds, networkLeft, wakeups, wakeSeconds, showMs, afterFirst, afterLast };
  } finally {
    await proc.stop();
  }
}

async function warmUp(side) {
  const proc = start(side);
  try { await proc.mark('booted'); } finally { await proc.stop(); }
}

async function serving() {
  const { stdout } = await run(programPath('serving'));
  return JSON.parse(stdout);
}

// The host's own share of a bridge call, in process: where the bridge rows' time goes.
async function bridgeHandling() {
  const { stdout } = await run(programPath('bridgeHandling'));
  return JSON.parse(stdout);
}

const results = { launcher: [], reference: [] };
const hostShares = [];
let unloading = null;
try {
  // One unmeasured start each, so both profiles exist and both programs are in the page cache.
  await warmUp(sides.launcher);
  await warmUp(sides.reference);
  for (let round = 1; round <= rounds; round++) {
    // Alternate which side goes first, so neither always runs on the warmer machine.
    const order = round % 2 ? ['launcher', 'reference'] : ['reference', 'launcher'];
    const served = await serving();
    hostShares.push(await bridgeHandling());
    for (const name of order) {
      const result = await measure(sides[name]);
      result.serving = name === 'launcher' ? served.serve : served.decode;
      results[name].push(result);
    }
    process.stderr.write(`round ${round}/${rounds} done\n`);
  }
  unloading = unloadCycles > 0 ? await measureUnloading() : null;
} finally {
  for (const side of Object.values(sides)) rmSync(side.home.root, { recursive: true, force: true, maxRetries: 5 });
}

const rows = [
  ['start → window mapped (ms)', 'mapped', 0],
  ['start → page booted: status text + 2 frames (ms)', 'booted', 0],
  ['process-tree PSS 5 s after boot (MiB)', 'pss', 1],
  ['serving index.html (launcher) vs plain Brotli decode (reference) (ms)', 'serving', 3],
  ['bridge round trip, small call (ms)', 'bridgeSmall', 3],
  ['bridge round trip, 1 MB argument (ms)', 'bridgeLarge', 2],
  ['hidden: UI main-thread wake-ups per minute', 'wakeups', 0],
  [`hidden ${hiddenSeconds} s: process-tree PSS (MiB)`, 'hiddenPss', 1],
  [`hidden ${hiddenSeconds} s ÷ settled shown, process tree (× own shown PSS)`, 'hiddenRatio', 2],
  ['  UI process alone (× its own shown PSS)', 'hiddenRatioUi', 2],
  ['  web process alone (× its own shown PSS)', 'hiddenRatioWeb', 2],
  ['  network process alone (× its own shown PSS)', 'hiddenRatioNetwork', 2],
];
const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { min: sorted[0], median: sorted[Math.floor(sorted.length / 2)], max: sorted.at(-1) };
};
const format = (s, digits) => `${s.min.toFixed(digits)} / ${s.median.toFixed(digits)} / ${s.max.toFixed(digits)}`;
console.log(`rounds: ${rounds} (interleaved); hidden window observed ${hiddenSeconds} s`);
console.log('| metric | launcher min / median / max | reference min / median / max | ratio of medians |');
console.log('|---|---|---|---|');
for (const [label, key, digits] of rows) {
  const ours = stats(results.launcher.map((r) => r[key]));
  const theirs = stats(results.reference.map((r) => r[key]));
  const ratio = theirs.median > 0 ? (ours.median / theirs.median).toFixed(2) : '—';
  console.log(`| ${label} | ${format(ours, digits)} | ${format(theirs, digits)} | ${ratio} |`);
}
// Where the memory is, shown and hidden, per process (medians, MiB).
// PSS moves when other programs on the machine map the same libraries (WebKit's above all); private
// dirty memory does not.
const roleMedians = (name, phase, pick) => ['ui', 'web', 'network', 'other', 'total']
  .map((role) => `${role} ${stats(results[name].map((r) => pick(r[phase])[role])).median.toFixed(1)}`).join(', ');
for (const name of ['launcher', 'reference']) {
  console.log(`\n${name}, median MiB per process: PSS shown ${roleMedians(name, 'shown', (m) => m)}; ` +
    `hidden ${roleMedians(name, 'hidden', (m) => m)}`);
  console.log(`${name}, private dirty: shown ${roleMedians(name, 'shown', (m) => m.dirty)}; ` +
    `hidden ${roleMedians(name, 'hidden', (m) => m.dirty)}`);
}
const share = (key) => stats(hostShares.map((h) => h[key])).median;
console.log(`\nhost's own share of a bridge call (CommandBridge::handle, median of ${rounds}): small call ` +
  `${(share('small') * 1000).toFixed(1)} µs; 1 MB argument ${share('large').toFixed(2)} ms, of which reading ` +
  `the message ${share('large_read').toFixed(2)} ms`);
// The same bare handler inside both windows, timed after the rows above: what a call costs there
// without any bridge, so a difference in the small-call row can be told from the windows' noise.
const bare = (name) => format(stats(results[name].map((r) => r.bareSmall)), 3);
console.log(`bare handler round trip (reads the message, answers a constant), min / median / max: ` +
  `in the launcher's window ${bare('launcher')} ms; in the reference ${bare('reference')} ms`);
if (unloading) {
  const u = unloading;
  console.log(`\nlauncher, tray unloading (one run, unload ${unloadDelayMs} ms after hiding, ${unloadCycles} cycles):`);
  console.log('| metric | value | goal |');
  console.log('|---|---|---|');
  console.log(`| unloaded in the tray ÷ shown, process-tree PSS | ${(u.unloaded.total / u.shown.total).toFixed(2)} ` +
    `(${u.unloaded.total.toFixed(1)} of ${u.shown.total.toFixed(1)} MiB; UI ${u.unloaded.ui.toFixed(1)}, web ` +
    `${u.unloaded.web.toFixed(1)}, network ${u.unloaded.network.toFixed(1)}; network processes left: ${u.networkLeft}) | ≤ 0.30 |`);
  const show = stats(u.showMs);
  console.log(`| show request (a second launch) → page booted, ms, min / median / max | ${format(show, 0)} | ` +
    '≤ 1000 median, ≤ 1500 max |');
  console.log(`| shown PSS after ${unloadCycles} cycles ÷ after the first | ` +
    `${(u.afterLast.total / u.afterFirst.total).toFixed(2)} (${u.afterFirst.total.toFixed(1)} → ` +
    `${u.afterLast.total.toFixed(1)} MiB) | ≤ 1.05 |`);
  console.log(`| unloaded: UI main-thread wake-ups per minute (over ${u.wakeSeconds} s) | ${u.wakeups.toFixed(0)} | — |`);
  const k = u.unloadedKinds;
  console.log(`\nunloaded UI process's PSS by kind, MiB: heap ${k.heap.toFixed(1)}, graphics driver ${k.graphics.toFixed(1)}, ` +
    `web engine libraries ${k.webEngine.toFixed(1)}, other libraries ${k.libraries.toFixed(1)}, other files ` +
    `${k.files.toFixed(1)} (private dirty ${u.unloaded.dirty.ui.toFixed(1)})`);
}
trayHost.kill();
