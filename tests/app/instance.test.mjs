// Idle local peers on the instance socket neither freeze the first instance nor keep a second launch
// from handing over; another session of the same user gets an instance of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, chmodSync } from 'node:fs';
import { join } from 'node:path';
import { buildDir, makeUserHome, removeUserHome, startApp, waitForWindow, waitFor, appEnv, sleep } from './lib/harness.mjs';

// The abstract name the program takes: identifier, user id and a hash of the session.
function instanceName(env) {
  let hash = 0xcbf29ce484222325n;
  for (const variable of ['XDG_RUNTIME_DIR', 'WAYLAND_DISPLAY', 'DISPLAY']) {
    for (const byte of Buffer.from(`${env[variable] ?? ''}\n`)) {
      hash ^= BigInt(byte);
      hash = (hash * 0x100000001b3n) & 0xffffffffffffffffn;
    }
  }
  return `vov.oduzizev.iviroduz-sim-${process.getuid()}-${hash.toString(16).padStart(16, '0')}`;
}

// A helper process holding `count` idle connections (Node cannot name an abstract socket exactly).
async function idlePeers(name, count) {
  const child = spawn(join(buildDir, 'test-tools', 'idle_instance_peers'), [name, String(count)],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  await waitFor('the idle peers to connect', () => (output.includes('connected') ? true : null), 15000);
  if (!output.startsWith('connected')) throw new Error(output);
  // Ends the helper; resolves to how many connections the launcher had closed by then.
  const release = async () => {
    child.stdin.end();
    await exited;
    return Number(/closed (\d+)/.exec(output)?.[1] ?? -1);
  };
  return { release };
}

test('sixteen idle peers do not keep a second launch from handing over', async () => {
  const home = makeUserHome('instance-idle');
  const first = startApp(home);
  let peers;
  try {
    await waitForWindow({ pid: first.child.pid });
    peers = await idlePeers(instanceName(appEnv(home)), 16);
    // With the old reader the first instance sat 3 s on each of them, so this launch gave up waiting
    // and started a second instance.
    const second = startApp(home);
    const code = await Promise.race([second.exited, sleep(15000).then(() => 'still running')]);
    await second.stop();
    assert.equal(code, 0);
    assert.equal(first.exitCode, undefined);
    // The idle peers are closed once their deadline (3 s) has passed.
    await sleep(4000);
    assert.equal(await peers.release(), 16);
    peers = undefined;
  } finally {
    if (peers) await peers.release();
    await first.stop();
    removeUserHome(home);
  }
});

test('two sessions of one user each run their own instance', async () => {
  const home = makeUserHome('instance-sessions');
  const otherRuntime = join(home.root, 'other-runtime');
  mkdirSync(otherRuntime);
  chmodSync(otherRuntime, 0o700);
  const first = startApp(home);
  let other;
  try {
    await waitForWindow({ pid: first.child.pid });
    other = startApp(home, { env: { XDG_RUNTIME_DIR: otherRuntime } });
    await waitForWindow({ pid: other.child.pid });
    assert.equal(other.exitCode, undefined);
    assert.equal(first.exitCode, undefined);
  } finally {
    if (other) await other.stop();
    await first.stop();
    removeUserHome(home);
  }
});
