// The demo service's own confirmation page in Chromium: a code is confirmed from the page
// itself, and a form posted from anywhere else is still refused.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { launch, shutdown } from "./lib/harness.mjs";

const require = createRequire(import.meta.url);
const sourceDir = process.env.ZELVO_SOURCE_DIR || path.resolve(import.meta.dirname, "../..");
const { DemoService } = require(path.join(sourceDir, "demo/service.js"));

const service = new DemoService();
after(async () => { await service.close(); await shutdown(); });

async function browserPage() {
  const browser = await launch();
  const context = await browser.newContext({ ignoreHTTPSErrors: true });
  context.setDefaultTimeout(5000);
  return { context, page: await context.newPage() };
}

test("the demo page confirms a code from its own origin", async () => {
  const origin = await service.listen(0);
  const device = service.store.startDevice({ platform: "WINDOWS", deviceName: "Windows Launcher" });
  const { context, page } = await browserPage();
  try {
    await page.goto(origin + "/");
    await page.locator(`#f-${device.code} select`).selectOption("active");
    await page.click(`button[form="f-${device.code}"]`);
    await page.waitForSelector(".notice");
    assert.equal(await page.textContent(".notice"), `Code ${device.code} confirmed for active.`);
    assert.equal(service.store.pendingDevices().some((d) => d.code === device.code), false);
  } finally { await context.close(); }
});

test("a confirmation posted from another page is refused", async () => {
  const origin = service.origin;
  const device = service.store.startDevice({ platform: "WINDOWS", deviceName: "Windows Launcher" });
  const { context, page } = await browserPage();
  try {
    // A page with an opaque origin that withholds its referrer: Chromium sends "Origin: null".
    await page.setContent(`<meta name="referrer" content="no-referrer"><form method="post" action="${origin}/confirm">` +
      `<input name="code" value="${device.code}"><input name="account" value="active"></form>`);
    const answer = page.waitForResponse((r) => r.url() === `${origin}/confirm`);
    await page.evaluate(() => document.forms[0].submit());
    assert.equal((await answer).status(), 403);
    assert.equal(service.store.pendingDevices().some((d) => d.code === device.code), true);
  } finally { await context.close(); }
});
