// The program's own injected bridge script in Chromium: calls the host could never answer are
// refused before they are posted, with the host's own texts; every other call is posted.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { launch, shutdown, startServer } from "./lib/harness.mjs";

const sourceDir = process.env.ZELVO_SOURCE_DIR || path.resolve(import.meta.dirname, "../..");
const buildDir = process.env.ZELVO_BUILD_DIR || path.join(sourceDir, "build-test");
const bridgeScript = readFileSync(path.join(buildDir, "page", "bridge-script.js"), "utf8");

after(shutdown);

// A transport that answers every call it is given, as the host does for any call it can read.
function answeringTransport() {
  window.__posted = [];
  window.__bridgeTestPost = (message) => {
    window.__posted.push(message.cmd);
    return Promise.resolve({ id: message.id, ok: true, value: "answered" });
  };
}

test("calls too large, too deep or carrying a function are refused with the host's texts, unposted", async () => {
  const browser = await launch();
  const origin = await startServer();
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.addInitScript(answeringTransport);
    await page.addInitScript({ content: bridgeScript });
    await page.goto(origin + "/index.html");

    const outcomes = await page.evaluate(async () => {
      const nest = (levels) => {
        let value = {};
        for (let i = 1; i < levels; i++) value = { v: value };
        return value;
      };
      const cyclic = { a: 1 };
      cyclic.self = cyclic;
      const cases = {
        "over 1 MiB": { text: "x".repeat(1024 * 1024) },
        "over 1 MiB in UTF-8 only": { text: "ж".repeat(600 * 1024) },
        "just under 1 MiB in UTF-8": { text: "ж".repeat(400 * 1024) },
        "nested 100,000 deep": nest(100000),
        "args nested 63 deep (64 with the message)": nest(63),
        "args nested 64 deep (65 with the message)": nest(64),
        "a function value": { enabled: true, then: () => 1 },
        "a function in an array": { list: [1, () => 1] },
        "a cycle": cyclic,
        "an ordinary call": { enabled: true },
        "a million small values": { list: new Array(1100000).fill(0) },
      };
      const out = {};
      for (const [name, args] of Object.entries(cases)) {
        out[name] = await window.zelvo.invoke("probe:" + name, args).then(
          (value) => ({ value }),
          (e) => ({ error: e instanceof Error ? e.message : String(e) }));
      }
      return { out, posted: window.__posted.filter((c) => c.startsWith("probe:")) };
    });

    const unreadable = (why) => ({ error: `the call could not be read: ${why}` });
    assert.deepEqual(outcomes.out, {
      "over 1 MiB": unreadable("the message is larger than 1 MiB"),
      "over 1 MiB in UTF-8 only": unreadable("the message is larger than 1 MiB"),
      "just under 1 MiB in UTF-8": { value: "answered" },
      "nested 100,000 deep": unreadable("the message nests deeper than 64 levels"),
      "args nested 63 deep (64 with the message)": { value: "answered" },
      "args nested 64 deep (65 with the message)": unreadable("the message nests deeper than 64 levels"),
      "a function value": unreadable("the message holds a value JSON cannot carry (a function)"),
      "a function in an array": unreadable("the message holds a value JSON cannot carry (a function)"),
      "a cycle": unreadable("the message nests deeper than 64 levels"),
      "an ordinary call": { value: "answered" },
      "a million small values": unreadable("the message is larger than 1 MiB"),
    });
    assert.deepEqual(outcomes.posted, [
      "probe:just under 1 MiB in UTF-8",
      "probe:args nested 63 deep (64 with the message)",
      "probe:an ordinary call",
    ]);
  } finally {
    await context.close();
  }
});
