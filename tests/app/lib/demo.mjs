// The demo service as the program tests' API: started on the port the test build talks to.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Agent } from 'node:https';
import { request } from 'node:https';
import { before, after } from 'node:test';
import { sourceDir, waitFor, makeUserHome, removeUserHome } from './harness.mjs';

export const demoPort = Number(process.env.ZELVO_TEST_API_PORT ?? 18443);
// The test build's second origin of the service (its mirror); the demo answers there too.
export const mirrorPort = Number(process.env.ZELVO_TEST_MIRROR_PORT ?? demoPort + 10);
const ca = readFileSync(join(sourceDir, 'demo', 'certs', 'test-ca.pem'));
const agent = new Agent({ ca });

export async function startDemo() {
  const child = spawn(process.execPath, [join(sourceDir, 'demo', 'server.js'), '--port', String(demoPort),
    '--mirror-port', String(mirrorPort), '--quiet', '--no-prompt'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const exited = new Promise((resolve) => child.on('exit', resolve));
  await waitFor('the demo service', async () => (await call('GET', '/api/v1/health/live')).status === 200, 15000);
  return {
    base: `https://127.0.0.1:${demoPort}`,
    mirror: `https://127.0.0.1:${mirrorPort}`,
    control: (path, body) => call('POST', `/__test/${path}`, body).then((r) => r.json),
    get: (path) => call('GET', path).then((r) => r.json),
    // What origin `index` (0: the first) does with connections: "answer", "drop" or "reset".
    setOrigin: async (index, mode) => {
      const r = await call('POST', '/__test/origins', { index, mode });
      answering = r.json.origins.find((o) => o.mode === 'answer')?.origin ?? answering;
      return r.json;
    },
    output: () => output,
    stop: async () => {
      child.kill('SIGTERM');
      await exited;
    },
  };
}

// The tests' own calls go to an origin that answers (a test may make the first one drop).
let answering = `https://127.0.0.1:${demoPort}`;

function call(method, path, body) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: Number(new URL(answering).port), method, path, agent,
      headers: body ? { 'Content-Type': 'application/json' } : {} }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (d) => (text += d));
      res.on('end', () => {
        let json = null;
        try { json = JSON.parse(text); } catch { /* not JSON */ }
        resolve({ status: res.statusCode, json, text });
      });
    });
    req.on('error', reject);
    if (body) req.write(JSON.stringify(body));
    req.end();
  });
}

// A user home and the demo service for a whole test file: made before its first test, gone after its
// last. `take` receives { home, demo } once both are ready.
export function useHomeAndDemo(name, take) {
  let made = {};
  before(async () => {
    made.home = makeUserHome(name);
    made.demo = await startDemo();
    take(made);
  });
  after(async () => {
    await made.demo?.stop();
    if (made.home) removeUserHome(made.home);
  });
}
