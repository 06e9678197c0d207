// Test harness for the client page: serves the built page with its real policy header from a
// local HTTP server, drives Debian's chromium through playwright-core, injects a fake host
// bridge before the page script and answers the service API through request routing.
import { createServer } from "node:http";
import { createHash } from "node:crypto";
import { readFileSync, existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";

// The demo service address the test build was made with (scripts/test.sh builds it from this port).
export const API = `https://127.0.0.1:${process.env.ZELVO_TEST_API_PORT ?? 18443}`;
// The build's second origin of the same service (a mirror); routed like the first.
export const MIRROR = `https://127.0.0.1:${process.env.ZELVO_TEST_MIRROR_PORT ?? Number(process.env.ZELVO_TEST_API_PORT ?? 18443) + 10}`;

const sourceDir = process.env.ZELVO_SOURCE_DIR || path.resolve(import.meta.dirname, "../../..");
const buildDir = process.env.ZELVO_BUILD_DIR || path.join(sourceDir, "build-test");
const pageDir = path.join(buildDir, "page");
export const artifactsDir = path.join(sourceDir, "tests/page/artifacts");

const BASE_POLICY =
  "default-src 'self'; script-src 'self' 'unsafe-inline'; script-src-attr 'unsafe-inline'; " +
  "connect-src 'self' https:; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:";

export function pageHtml() {
  return readFileSync(path.join(pageDir, "index.html"), "utf8");
}

// The policy header the host serves: the build's own when it writes one, otherwise the
// configured policy with the inline script's hash appended to script-src.
export function policyHeader() {
  const cspFile = path.join(pageDir, "csp.txt");
  if (existsSync(cspFile)) return readFileSync(cspFile, "utf8").trim();
  const html = pageHtml();
  const open = html.indexOf("<script>");
  const close = html.indexOf("</script>");
  const script = html.slice(open + "<script>".length, close);
  const hash = createHash("sha256").update(Buffer.from(script, "utf8")).digest("base64");
  return BASE_POLICY.replace("script-src 'self' 'unsafe-inline'", `script-src 'self' 'unsafe-inline' 'sha256-${hash}'`);
}

let server = null;
let origin = null;
let browser = null;

export async function startServer() {
  if (server) return origin;
  const html = Buffer.from(pageHtml(), "utf8");
  const logo = readFileSync(path.join(pageDir, "logo.png"));
  const csp = policyHeader();
  server = createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    if (url.pathname === "/logo.png") {
      res.writeHead(200, { "Content-Type": "image/png" });
      res.end(logo);
      return;
    }
    if (url.pathname === "/favicon.ico") {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Content-Security-Policy": csp, "Cache-Control": "no-store" });
    res.end(html);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  return origin;
}

export async function launch() {
  await startServer();
  if (!browser) {
    browser = await chromium.launch({
      executablePath: "/usr/bin/chromium",
      headless: true,
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync"],
    });
  }
  return browser;
}

export async function shutdown() {
  if (browser) await browser.close();
  browser = null;
  if (server) await new Promise((resolve) => server.close(resolve));
  server = null;
}

export function deferred() {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  return { promise, resolve };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs in the page before its script: a bridge that answers like the host, recorders for the
// opener, new windows and the clipboard, and optional seeded storage.
function pageSetup(cfg) {
  window.__calls = [];
  window.__opened = [];
  window.__windows = [];
  window.__clipboard = [];
  window.__hostState = { tray: true, autostart: false };
  const fail = cfg.fail || {};
  // What the host answers for a command it does not have.
  const notFound = (name) => Object.assign(new Error(`Command ${name} not found`), { code: "not_found" });
  const answer = (name, args) => {
    if (Object.prototype.hasOwnProperty.call(fail, name)) {
      // A failure is its text, or { code, error } as the host answers with a stable code.
      const failure = fail[name];
      const text = typeof failure === "object" && failure !== null ? failure.error : failure;
      const code = typeof failure === "object" && failure !== null ? failure.code : undefined;
      if (cfg.bareRejections) return Promise.reject(code ? { code, message: text } : text);
      return Promise.reject(Object.assign(new Error(text), code ? { code } : {}));
    }
    // Scripted answers: a value, or a list of values given one per call (the last one repeats).
    const scripted = cfg.answers || {};
    if (Object.prototype.hasOwnProperty.call(scripted, name)) {
      const given = scripted[name];
      if (!Array.isArray(given)) return Promise.resolve(given);
      window.__answered = window.__answered || {};
      const i = window.__answered[name] = (window.__answered[name] ?? -1) + 1;
      return Promise.resolve(given[Math.min(i, given.length - 1)]);
    }
    switch (name) {
      case "get_minimize_to_tray": return Promise.resolve(window.__hostState.tray);
      case "get_autostart": return Promise.resolve(window.__hostState.autostart);
      case "set_minimize_to_tray": window.__hostState.tray = args.enabled; return Promise.resolve(null);
      case "set_autostart": window.__hostState.autostart = args.enabled; return Promise.resolve(null);
      case "download_and_run_update": return new Promise(() => {}); // the host ends the program
      case "get_vpn_clients":
        if (cfg.clients) return Promise.resolve(cfg.clients);
        return Promise.reject(notFound(name));
      case "get_subscription_qr":
        if (cfg.qrSvg) return Promise.resolve(cfg.qrSvg);
        return Promise.reject(notFound(name));
      // The host's clipboard lands in the same recorder as the web's.
      case "copy_text":
        if (cfg.clipboardFails) return Promise.reject(new Error("copy failed: the display has no clipboard"));
        window.__clipboard.push(args.text);
        return Promise.resolve(null);
      case "set_tray_state": return Promise.resolve(null);
      case "show_notification": return Promise.resolve(null);
      case "get_tray_available": return Promise.resolve(cfg.trayAvailable !== false);
      default: return Promise.reject(notFound(name));
    }
  };
  if (cfg.bridge !== false) {
    const record = (via) => (name, args) => {
      window.__calls.push({ via, name, args: args === undefined ? null : JSON.parse(JSON.stringify(args)) });
      return answer(name, args);
    };
    window.__zelvo_ipc = { invoke: record("ipc") };
    if (cfg.bridge !== "ipc-only") {
      window.zelvo = {
        invoke: record("zelvo"),
        openUrl: (url) => {
          window.__opened.push(url);
          return /^(https?:|mailto:|tel:)/i.test(url) ? Promise.resolve() : Promise.reject(new Error(`Not allowed to open url ${url}`));
        },
      };
    }
  }
  window.open = (url, target) => { window.__windows.push({ url, target }); return null; };
  Object.defineProperty(navigator, "clipboard", {
    configurable: true,
    value: {
      writeText: async (text) => {
        if (cfg.clipboardFails) throw new DOMException("Write permission denied.", "NotAllowedError");
        window.__clipboard.push(text);
      },
    },
  });
  if (cfg.noChrome) delete window.chrome;
  if (cfg.brokenStorage) {
    Object.defineProperty(window, "localStorage", { configurable: true, get() { throw new DOMException("denied", "SecurityError"); } });
  } else if (cfg.storage && !sessionStorage.getItem("__seeded")) {
    sessionStorage.setItem("__seeded", "1");
    localStorage.clear();
    for (const [k, v] of Object.entries(cfg.storage)) localStorage.setItem(k, v);
  }
}

const defaultApi = {
  "GET /api/v1/downloads/latest?platform=WINDOWS": () => ({ json: { version: "5.0.0", fileUrl: "https://dl.example/setup.exe" } }),
  "GET /api/v1/health/live": () => ({ json: { ok: true } }),
};

// Opens the page. Options: storage (seeded local storage), bridge (false: none; "ipc-only"),
// fail (command -> error text, or { code, error }), answers (command -> value, or values one per call), bareRejections, clients (the get_vpn_clients answer),
// qrSvg (the get_subscription_qr answer), clipboardFails, noChrome, brokenStorage,
// api (a "METHOD /path" -> handler map; a handler returns { status, json, body } or "abort",
// or a promise of one), origins (origin -> "abort" or "hang" for every request there; read live, so a
// test may change it), clock (install Playwright's clock), viewport, trayAvailable (the
// get_tray_available answer, true unless false), userAgent.
export async function openPage(opts = {}) {
  const b = await launch();
  const context = await b.newContext({ viewport: opts.viewport || { width: 900, height: 680 }, locale: opts.locale || "ru-RU", timezoneId: opts.timezoneId || "Europe/Berlin", userAgent: opts.userAgent });
  context.setDefaultTimeout(5000);
  const requests = [];
  const api = Object.assign({}, defaultApi, opts.api || {});
  const serve = async (route) => {
    const req = route.request();
    const url = new URL(req.url());
    const pathQ = url.pathname + url.search;
    let body = null;
    try { body = req.postDataJSON(); } catch { body = req.postData(); }
    const entry = { method: req.method(), path: pathQ, headers: await req.allHeaders(), body, origin: url.origin };
    requests.push(entry);
    // An origin made silent answers nothing, whatever the path.
    const silenced = opts.origins && opts.origins[url.origin];
    const handler = api[`${entry.method} ${pathQ}`] || api[`${entry.method} ${url.pathname}`];
    let out = silenced ? silenced
      : handler ? await handler(entry, requests) : { status: 404, json: { error: { code: "NOT_FOUND" } } };
    if (out === "abort") { await route.abort("failed").catch(() => {}); return; }
    if (out === "hang") return;
    out = out || {};
    const headers = { "Access-Control-Allow-Origin": origin, "Content-Type": "application/json" };
    const text = out.body !== undefined ? out.body : out.json !== undefined ? JSON.stringify(out.json) : "";
    await route.fulfill({ status: out.status || 200, headers, body: text }).catch(() => {});
  };
  await context.route(API + "/**", serve);
  await context.route(MIRROR + "/**", serve);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  await page.addInitScript(pageSetup, {
    bridge: opts.bridge, fail: opts.fail, bareRejections: opts.bareRejections, clipboardFails: opts.clipboardFails,
    noChrome: opts.noChrome, brokenStorage: opts.brokenStorage, storage: opts.storage,
    clients: opts.clients, qrSvg: opts.qrSvg, trayAvailable: opts.trayAvailable, answers: opts.answers,
  });
  if (opts.clock) {
    // A paused clock: page time moves only when a test runs it forward.
    const t0 = (opts.clockTime || new Date("2026-12-15T10:00:00Z")).getTime();
    await page.clock.install({ time: t0 });
    await page.clock.pauseAt(t0 + 1000);
  }
  await page.goto(origin + "/index.html");
  const h = new PageHelper(page, context, requests, errors, !!opts.clock);
  if (!opts.noWait) await h.waitFor(() => document.getElementById("statusText").textContent !== "Инициализация…");
  return h;
}

export class PageHelper {
  constructor(page, context, requests, errors, clock) {
    Object.assign(this, { page, context, requests, errors, clock });
  }
  async close() { await this.context.close(); }
  eval(fn, arg) { return this.page.evaluate(fn, arg); }
  text(id) { return this.page.evaluate((i) => document.getElementById(i).textContent, id); }
  value(expr) { return this.page.evaluate(expr); }
  async click(id) { await this.page.evaluate((i) => document.getElementById(i).click(), id); }
  status() {
    return this.page.evaluate(() => ({
      text: document.getElementById("statusText").textContent,
      cls: document.getElementById("statusBar").className,
      spinners: document.querySelectorAll("#statusBar .spinner").length,
    }));
  }
  shown(id) { return this.page.evaluate((i) => getComputedStyle(document.getElementById(i)).display !== "none", id); }
  disabled(id) { return this.page.evaluate((i) => document.getElementById(i).disabled, id); }
  activeView() { return this.page.evaluate(() => [...document.querySelectorAll(".view.active")].map((v) => v.id).join(",")); }
  calls() { return this.page.evaluate(() => window.__calls); }
  opened() { return this.page.evaluate(() => window.__opened); }
  windows() { return this.page.evaluate(() => window.__windows); }
  clipboard() { return this.page.evaluate(() => window.__clipboard); }
  storage(key) { return this.page.evaluate((k) => localStorage.getItem(k), key); }
  reqs(method, p) { return this.requests.filter((r) => r.method === method && r.path === p); }
  // Lets frame callbacks run: real frames, or a short step of the installed clock.
  async frames() {
    if (this.clock) await this.page.clock.runFor(50);
    else await this.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r)))));
  }
  async view() { await this.frames(); return this.activeView(); }
  // Polls a page predicate with real time until it holds.
  async waitFor(fn, arg, what = String(fn)) {
    const end = Date.now() + 5000;
    for (;;) {
      let v;
      try { v = await this.page.evaluate(fn, arg); } catch (e) { v = undefined; }
      if (v) return v;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await sleep(20);
    }
  }
  async waitStatus(text) {
    return this.waitFor((t) => document.getElementById("statusText").textContent === t, text, `status "${text}"`)
      .catch(async (e) => { throw new Error(`${e.message}; status is "${(await this.status()).text}"`); });
  }
  async waitRequests(method, p, n) {
    const end = Date.now() + 5000;
    while (this.reqs(method, p).length < n) {
      if (Date.now() > end) throw new Error(`timed out waiting for ${n} × ${method} ${p} (have ${this.reqs(method, p).length})`);
      await sleep(10);
    }
  }
  // Waits until pending page work (fetch answers, promise chains) has settled.
  async idle() { await sleep(80); }
  async screenshot(name) {
    mkdirSync(artifactsDir, { recursive: true });
    await this.page.screenshot({ path: path.join(artifactsDir, name + ".png") });
  }
}

export const SESSION = (access = "acc-1", refresh = "ref-1") =>
  ({ zvpn_v2_session: JSON.stringify({ accessToken: access, refreshToken: refresh }) });
