import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, SESSION } from "./lib/harness.mjs";

after(shutdown);

const LATEST = "GET /api/v1/downloads/latest?platform=WINDOWS";
const FILE = "https://dl.example/zelvo-5.1.0-setup.exe";

test("semverGt against 5.0.0", async () => {
  const h = await openPage({});
  try {
    const cases = [
      ["5.0.0", false], ["5.0", false], ["5.0.0.9", false], ["5.0.1", true], ["6", true], ["5.1.0-beta", true],
      ["v5.1.0", false], ["4.99.99", false], [" 5 . 1 ", true], ["5..1", true], ["", false], [null, false], ["10.0.0", true],
    ];
    const got = await h.eval((cs) => cs.map(([v]) => semverGt(v, APP_VERSION)), cases);
    assert.deepEqual(got, cases.map((c) => c[1]));
    assert.deepEqual(await h.eval(() => [semverGt("1.2.3", ""), semverGt("0.0.0", undefined), semverGt("5.0.0", "5.0.1")]), [true, false, false]);
  } finally { await h.close(); }
});

test("a newer release: banner, settings rows, install with the signature", async () => {
  const cases = [
    { answer: { version: "5.1.0", fileUrl: FILE, signature: "c2lnbmF0dXJl" }, args: { url: FILE, signature: "c2lnbmF0dXJl" }, lang: "ru",
      banner: "Доступна версия 5.1.0 (v5.0.0)", row: "Доступна версия 5.1.0" },
    { answer: { version: "5.1.0", fileUrl: FILE }, args: { url: FILE }, lang: "en",
      banner: "Version available 5.1.0 (v5.0.0)", row: "Version available 5.1.0" },
  ];
  for (const c of cases) {
    const h = await openPage({ storage: { ...SESSION(), zvpn_lang: c.lang }, api: { [LATEST]: () => ({ json: c.answer }) } });
    try {
      await h.waitFor(() => document.getElementById("updateBanner").classList.contains("show") &&
        !document.getElementById("statusBar").classList.contains("load"));
      assert.equal(await h.shown("updateBanner"), true);
      assert.equal(await h.text("updateText"), c.banner);
      assert.equal(await h.text("setUpdateStatus"), c.row);
      assert.equal(await h.text("setInstallLabel"), c.row);
      assert.equal(await h.shown("setInstallRow"), true);
      assert.equal(h.reqs("GET", "/api/v1/downloads/latest?platform=WINDOWS")[0].headers.authorization, undefined);
      await h.click("updateBtn");
      assert.deepEqual(await h.status(), { text: c.lang === "en" ? "Downloading installer…" : "Скачиваем установщик…", cls: "status-bar load", spinners: 1 });
      await h.click("setInstallBtn");
      const calls = (await h.calls()).filter((x) => x.name === "download_and_run_update");
      assert.deepEqual(calls.map((x) => x.args), [c.args, c.args]);
    } finally { await h.close(); }
  }
});

test("a failed install shows the host's text and opens the installer in the browser", async () => {
  const cases = [
    { opts: { fail: { download_and_run_update: "download HTTP 404" } }, text: "download HTTP 404", opened: [FILE], windows: [] },
    { opts: { fail: { download_and_run_update: "temp write: disk full" }, bareRejections: true }, text: "temp write: disk full", opened: [FILE], windows: [] },
    { opts: { bridge: false }, text: "Command bridge invoke() is unavailable", opened: [], windows: [FILE] },
  ];
  for (const c of cases) {
    const h = await openPage({ ...c.opts, api: { [LATEST]: () => ({ json: { version: "5.0.1", fileUrl: FILE } }) } });
    try {
      await h.waitFor(() => document.getElementById("updateBanner").classList.contains("show"));
      await h.click("updateBtn");
      await h.waitStatus(c.text);
      assert.equal((await h.status()).cls, "status-bar err");
      await h.waitFor(() => window.__opened.length + window.__windows.length > 0);
      assert.deepEqual(await h.opened(), c.opened);
      assert.deepEqual((await h.windows()).map((w) => w.url), c.windows);
      assert.equal(await h.shown("updateBanner"), true);
    } finally { await h.close(); }
  }
});

test("no update: no banner, up-to-date row; failures change nothing but the settings row", async () => {
  const cases = [
    { name: "same version", answer: { json: { version: "5.0.0", fileUrl: FILE } }, boot: "У вас актуальная версия", settings: "У вас актуальная версия" },
    { name: "newer without file", answer: { json: { version: "9.0.0" } }, boot: "У вас актуальная версия", settings: "У вас актуальная версия" },
    { name: "not JSON", answer: { status: 200, body: "<html>" }, boot: "У вас актуальная версия", settings: "У вас актуальная версия" },
    { name: "server error", answer: { status: 500, body: "" }, boot: "Проверка…", settings: "Не удалось проверить обновления" },
    { name: "no connection", answer: "abort", boot: "Проверка…", settings: "Не удалось проверить обновления" },
  ];
  for (const c of cases) {
    const h = await openPage({ api: { [LATEST]: () => c.answer } });
    try {
      await h.waitRequests("GET", "/api/v1/downloads/latest?platform=WINDOWS", 1);
      await h.idle();
      assert.equal(await h.shown("updateBanner"), false, c.name);
      assert.equal(await h.text("setUpdateStatus"), c.boot, c.name);
      assert.equal((await h.status()).text, "Добро пожаловать. Войдите через Telegram.", c.name);
      await h.click("settingsBtn");
      await h.waitRequests("GET", "/api/v1/downloads/latest?platform=WINDOWS", 2);
      await h.waitFor((t) => document.getElementById("setUpdateStatus").textContent === t, c.settings);
      assert.equal(await h.shown("setInstallRow"), false, c.name);
    } finally { await h.close(); }
  }
});

test("a later check that finds nothing withdraws the offer; a failed one keeps it", async () => {
  let answer = { json: { version: "5.2.0", fileUrl: FILE } };
  const h = await openPage({ api: { [LATEST]: () => answer } });
  try {
    await h.waitFor(() => document.getElementById("updateBanner").classList.contains("show"));
    answer = { status: 503, body: "" };
    await h.click("setCheckUpdateBtn");
    await h.waitFor(() => document.getElementById("setUpdateStatus").textContent === "Не удалось проверить обновления");
    assert.equal(await h.shown("updateBanner"), true);
    assert.equal(await h.value(() => pendingUpdateUrl), FILE);
    answer = { json: { version: "5.0.0", fileUrl: FILE } };
    await h.click("setCheckUpdateBtn");
    await h.waitFor(() => document.getElementById("setUpdateStatus").textContent === "У вас актуальная версия");
    assert.equal(await h.shown("updateBanner"), false);
    assert.equal(await h.shown("setInstallRow"), false);
    assert.equal(await h.value(() => pendingUpdateUrl), null);
    await h.click("setInstallBtn");
    assert.deepEqual((await h.calls()).filter((x) => x.name === "download_and_run_update"), []);
    // The last result follows a language switch.
    await h.eval(() => document.querySelector('#langSeg [data-lang-val="en"]').click());
    assert.equal(await h.text("setUpdateStatus"), "You are up to date");
  } finally { await h.close(); }
});

test("a refused installer signature: the update is reported unverified and nothing is opened", async () => {
  for (const lang of ["ru", "en"]) {
    const h = await openPage({ storage: { zvpn_lang: lang }, fail: { download_and_run_update: "installer signature check failed: the signature does not match the file" },
      api: { [LATEST]: () => ({ json: { version: "5.0.1", fileUrl: FILE, signature: "c2ln" } }) } });
    try {
      await h.waitFor(() => document.getElementById("updateBanner").classList.contains("show"));
      await h.click("updateBtn");
      const text = lang === "en" ? "The update could not be verified and was not installed" : "Не удалось подтвердить подлинность обновления — оно не установлено";
      await h.waitStatus(text);
      assert.equal((await h.status()).cls, "status-bar err");
      await h.idle();
      assert.deepEqual(await h.opened(), []);
      assert.deepEqual(await h.windows(), []);
    } finally { await h.close(); }
  }
});
