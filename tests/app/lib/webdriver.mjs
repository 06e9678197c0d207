// A small W3C WebDriver client for WebKitWebDriver driving the launcher itself.
import { spawn } from 'node:child_process';
import { appEnv, freePort, programPath, sleep, waitFor } from './harness.mjs';

export class WebDriverSession {
  constructor(driver, base, id) {
    this.driver = driver;
    this.base = base;
    this.id = id;
  }

  // `binary` replaces the program (e.g. a wrapper that records its exit code).
  static async start(home, { env = {}, args = [], binary = programPath } = {}) {
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: appEnv(home, env),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let driverOutput = '';
    driver.stdout.on('data', (d) => (driverOutput += d));
    driver.stderr.on('data', (d) => (driverOutput += d));
    const base = `http://127.0.0.1:${port}`;
    await waitFor('WebKitWebDriver', async () => (await fetch(`${base}/status`)).ok, 15000);
    const created = await request(base, 'POST', '/session', {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
        },
      },
    });
    if (!created.value?.sessionId)
      throw new Error(`no WebDriver session: ${JSON.stringify(created)} ${driverOutput}`);
    const session = new WebDriverSession(driver, base, created.value.sessionId);
    session.output = () => driverOutput;
    return session;
  }

  async command(method, path, body) {
    const answer = await request(this.base, method, `/session/${this.id}${path}`, body);
    if (answer.value && answer.value.error) {
      const error = new Error(`${answer.value.error}: ${answer.value.message}`);
      error.webdriver = answer.value;
      throw error;
    }
    return answer.value;
  }

  // Runs `script` (a function body) with `args`; it must call the last argument with its result.
  executeAsync(script, args = []) {
    return this.command('POST', '/execute/async', { script, args });
  }

  execute(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  // Calls the bridge from the page and reports how the promise settled.
  async invoke(cmd, args, { object = 'window.zelvo', waitMs } = {}) {
    const { settled } = await this.executeAsync(
      `const [cmd, args, waitMs, done] = arguments;
       const settle = (o) => done({ settled: o });
       let p;
       try { p = ${object}.invoke(cmd, args); } catch (e) { return settle({ threw: String(e) }); }
       if (waitMs) setTimeout(() => settle({ pending: true }), waitMs);
       p.then((value) => settle({ ok: true, value }),
              (e) => settle({ ok: false, code: e && e.code, error: e instanceof Error ? e.message : e, isError: e instanceof Error }));`,
      [cmd, args ?? null, waitMs ?? 0],
    );
    return settled;
  }

  async waitForText(elementId, predicate, timeoutMs = 20000) {
    return waitFor(`#${elementId} text`, async () => {
      const text = await this.execute('return document.getElementById(arguments[0])?.textContent ?? null;', [elementId]);
      return text !== null && predicate(text) ? text : null;
    }, timeoutMs);
  }

  async end() {
    try {
      await request(this.base, 'DELETE', `/session/${this.id}`);
    } catch {
      // the program may already be gone
    }
    await sleep(200);
    this.driver.kill('SIGTERM');
  }
}

async function request(base, method, path, body) {
  const response = await fetch(`${base}${path}`, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await response.text();
  try {
    return JSON.parse(text);
  } catch {
    return { value: { error: 'bad answer', message: text } };
  }
}
