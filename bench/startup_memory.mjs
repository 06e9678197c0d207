// Measures launch → window mapped, and the total PSS of the launcher's process tree once idle.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { processTree, pssMiB } from './process_tree.mjs';

const [program, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const times = [];
const memory = [];
for (let run = 0; run < runs; run++) {
  const root = mkdtempSync(join(tmpdir(), 'zelvo-bench-'));
  const env = { ...process.env, HOME: root, XDG_DATA_HOME: join(root, 'd'), XDG_CONFIG_HOME: join(root, 'c'),
    XDG_RUNTIME_DIR: join(root, 'r'), XDG_CACHE_HOME: join(root, 'k') };
  mkdirSync(env.XDG_RUNTIME_DIR);
  chmodSync(env.XDG_RUNTIME_DIR, 0o700);
  const started = process.hrtime.bigint();
  const child = spawn(program, [], { env, stdio: 'ignore' });
  for (;;) {
    try {
      if (execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(child.pid), '--name', '^Zelvo VPN$']).length) break;
    } catch { /* not yet */ }
    await sleep(10);
  }
  times.push(Number(process.hrtime.bigint() - started) / 1e6);
  await sleep(3000);
  memory.push(pssMiB(processTree(child.pid)));
  child.kill('SIGTERM');
  await new Promise((r) => child.on('exit', r));
  rmSync(root, { recursive: true, force: true, maxRetries: 5 });
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(`runs: ${runs}`);
console.log(`launch to window mapped: median ${median(times).toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(', ')})`);
console.log(`PSS of the process tree after 3 s: median ${median(memory).toFixed(1)} MiB (${memory.map((m) => m.toFixed(1)).join(', ')})`);
