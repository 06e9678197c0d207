// A release-configured page: the same bundle as the test build's, filled in by the asset embedder
// with TEST_BUILD=0, exposes no test seam and still starts.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launch, shutdown } from "./lib/harness.mjs";

const sourceDir = process.env.ZELVO_SOURCE_DIR || path.resolve(import.meta.dirname, "../..");
const buildDir = process.env.ZELVO_BUILD_DIR || path.join(sourceDir, "build-test");

after(shutdown);

// The bundled page before the embedder, filled in as a release build fills it in.
function releasePage(outDir) {
  const defines = {
    API_BASE: "https://api.zelvovpn.com", BOT_USERNAME: "zelvo_bot", APP_VERSION: "5.0.0", SITE_DOMAIN: "zelvovpn.com",
    HIDDIFY_DOWNLOAD_URL: "https://hiddify.com/app/download",
    V2RAYN_DOWNLOAD_URL: "https://github.com/2dust/v2rayN/releases/latest",
    CLASH_DOWNLOAD_URL: "https://github.com/clash-verge-rev/clash-verge-rev/releases/latest", RENEW_URL: "https://zelvovpn.com/",
    TEST_BUILD: "0", DOWNLOAD_PAGE_URL: "https://zelvovpn.com/download",
  };
  execFileSync(path.join(buildDir, "tools/embed_assets"), [
    "--page", path.join(buildDir, "page-bundle/index.html"),
    "--icon", path.join(sourceDir, "assets/icons/icon-32.rgba"),
    ...Object.entries(defines).flatMap(([k, v]) => ["--define", `${k}=${v}`]),
    "--out-dir", outDir, "--out-cpp", path.join(outDir, "assets.cpp"),
  ]);
  return readFileSync(path.join(outDir, "index.html"), "utf8");
}

test("a release-configured page has no window.__zelvoTest and boots", async () => {
  const outDir = mkdtempSync(path.join(tmpdir(), "zelvo-release-page-"));
  const html = releasePage(outDir);
  const script = html.slice(html.indexOf("<script>") + "<script>".length, html.indexOf("</script>"));
  const hash = createHash("sha256").update(script, "utf8").digest("base64");
  const csp = `default-src 'self'; script-src 'self' 'sha256-${hash}'; connect-src 'self' https:; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:`;
  const server = createServer((req, res) => {
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Content-Security-Policy": csp });
    res.end(html);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const browser = await launch();
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await context.route("https://api.zelvovpn.com/**", (route) => route.abort("failed"));
    await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await page.waitForFunction(() => document.getElementById("statusText").textContent !== "Инициализация…");
    assert.equal(await page.evaluate(() => typeof window.__zelvoTest), "undefined");
    assert.equal(await page.evaluate(() => "__zelvoTest" in window), false);
    assert.equal(await page.evaluate(() => document.getElementById("versionTag").textContent), "v5.0.0");
  } finally {
    await context.close();
    await new Promise((resolve) => server.close(resolve));
    rmSync(outDir, { recursive: true, force: true });
  }
});
