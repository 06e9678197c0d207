import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { openPage, shutdown, SESSION } from "./lib/harness.mjs";

after(shutdown);

const LATEST = "GET /api/v1/downloads/latest?platform=WINDOWS";
const FILE = "https://dl.example/zelvo-5.1.0-setup.exe";

// The host's release order (tests/unit/release_version_order_test.cpp) reads the same table.
const VERSION_ORDER = JSON.parse(readFileSync(path.join(import.meta.dirname, "../data/release-version-order.json"), "utf8"));

test("semverGt: the shared release order table, texts that are no version never newer", async () => {
  const h = await openPage({});
  try {
    const got = await h.eval(({ order, invalid }) => ({
      order: order.map(([a, b]) => [__zelvoTest.semverGt(a, b), __zelvoTest.semverGt(b, a)]),
      invalid: invalid.map((v) => __zelvoTest.semverGt(v, "5.0.0")),
    }), VERSION_ORDER);
    assert.deepEqual(got.order, VERSION_ORDER.order.map(([, , o]) => [o > 0, o < 0]));
    assert.deepEqual(got.invalid, VERSION_ORDER.invalid.map(() => false));
    assert.deepEqual(await h.eval(() => [__zelvoTest.semverGt("5.0.1", __zelvoTest.APP_VERSION), __zelvoTest.semverGt("1.2.3", ""),
      __zelvoTest.semverGt("0.0.0", undefined), __zelvoTest.semverGt(null, "5.0.0")]), [true, true, false, false]);
  } finally { await h.close(); }
});

const STATEMENT = { version: "5.1.0", size: 2097152, sha256: "ab".repeat(32), signature: "c2lnbmF0dXJl" };
const DOWNLOAD_PAGE = "https://zelvovpn.com/download";

test("a newer release: banner, settings rows, install with its signed statement, buttons held while it runs", async () => {
  const cases = [
    { answer: { ...STATEMENT, fileUrl: FILE }, args: { url: FILE, ...STATEMENT }, lang: "ru",
      banner: "Доступна версия 5.1.0 (v5.0.0)", row: "Доступна версия 5.1.0" },
    { answer: { ...STATEMENT, fileUrl: FILE, product: "vov.oduzizev.iviroduz", size: "2097152" },
      args: { url: FILE, version: "5.1.0", sha256: STATEMENT.sha256, signature: STATEMENT.signature, product: "vov.oduzizev.iviroduz" },
      lang: "en", banner: "Version available 5.1.0 (v5.0.0)", row: "Version available 5.1.0" },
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
      assert.deepEqual([await h.disabled("updateBtn"), await h.disabled("setInstallBtn")], [true, true]);
      // A second press, from either button, while the first download runs starts nothing.
      await h.eval(() => __zelvoTest.runUpdateInstall(__zelvoTest.pendingUpdateUrl, __zelvoTest.pendingUpdateRelease));
      await h.click("setInstallBtn");
      await h.click("updateBtn");
      await h.idle();
      const calls = (await h.calls()).filter((x) => x.name === "download_and_run_update");
      assert.deepEqual(calls.map((x) => x.args), [c.args]);
      assert.deepEqual(await h.opened(), []);
    } finally { await h.close(); }
  }
});

test("the page asks for its own platform's release; on Linux the opened package ends nothing", async () => {
  const cases = [
    { name: "no host answer", answers: {}, platform: "WINDOWS" },
    { name: "Windows host", answers: { get_platform: "WINDOWS" }, platform: "WINDOWS" },
    { name: "odd answer", answers: { get_platform: "win;drop" }, platform: "WINDOWS" },
    { name: "Linux host", answers: { get_platform: "LINUX", download_and_run_update: null }, platform: "LINUX", opened: true },
  ];
  for (const c of cases) {
    const latest = `GET /api/v1/downloads/latest?platform=${c.platform}`;
    const h = await openPage({ answers: c.answers, api: { [latest]: () => ({ json: { ...STATEMENT, fileUrl: FILE } }) } });
    try {
      await h.waitFor(() => document.getElementById("updateBanner").classList.contains("show"), undefined, c.name);
      assert.equal(h.requests.filter((r) => r.path.startsWith("/api/v1/downloads/latest")).every((r) => r.path === latest.slice(4)), true, c.name);
      if (!c.opened) continue;
      await h.click("updateBtn");
      await h.waitStatus("Пакет обновления открыт в установщике приложений");
      assert.equal((await h.status()).cls, "status-bar ok");
      assert.deepEqual([await h.disabled("updateBtn"), await h.disabled("setInstallBtn")], [false, false]);
      assert.equal(await h.text("updateText"), "Доступна версия 5.1.0 (v5.0.0)");
      assert.deepEqual(await h.opened(), []);
      assert.deepEqual(await h.windows(), []);
    } finally { await h.close(); }
  }
});

test("the banner shows the host's download progress, then the installing line", async () => {
  const total = 2097152;
  const h = await openPage({
    answers: { get_update_progress: [
      { phase: "downloading", received: 0, total, verified: true },
      { phase: "downloading", received: 1048576, total, verified: true },
      { phase: "installing", received: total, total, verified: true },
    ] },
    api: { [LATEST]: () => ({ json: { ...STATEMENT, fileUrl: FILE } }) },
  });
  try {
    await h.waitFor(() => document.getElementById("updateBanner").classList.contains("show"));
    await h.click("updateBtn");
    const seen = [];
    await h.waitFor(() => document.getElementById("updateText").textContent === "Загрузка обновления: 1.0 МБ / 2.0 МБ (50%)");
    seen.push(await h.text("updateText"));
    await h.waitFor(() => document.getElementById("updateText").textContent === "Устанавливаем…");
    seen.push(await h.text("updateText"));
    assert.deepEqual(seen, ["Загрузка обновления: 1.0 МБ / 2.0 МБ (50%)", "Устанавливаем…"]);
    assert.equal((await h.status()).cls, "status-bar load");
  } finally { await h.close(); }
});

test("after a failed install the fallback opens only an https page: the release's when it verified, else the download page", async () => {
  const verified = { phase: "idle", received: 0, total: STATEMENT.size, verified: true };
  const unverified = { phase: "idle", received: 0, total: 0, verified: false };
  const cases = [
    { name: "verified, https", fileUrl: FILE, opts: { fail: { download_and_run_update: "download HTTP 404 Not Found" }, answers: { get_update_progress: verified } },
      text: "download HTTP 404 Not Found", opened: [FILE], windows: [] },
    { name: "bare rejection", fileUrl: FILE, opts: { fail: { download_and_run_update: "temp write: disk full" }, bareRejections: true, answers: { get_update_progress: verified } },
      text: "temp write: disk full", opened: [FILE], windows: [] },
    { name: "verified, http", fileUrl: "http://dl.example/zelvo-setup.exe", opts: { fail: { download_and_run_update: "download request failed: Unsupported protocol" }, answers: { get_update_progress: verified } },
      text: "download request failed: Unsupported protocol", opened: [DOWNLOAD_PAGE], windows: [] },
    { name: "verified, another scheme", fileUrl: "hiddify://import/https%3A%2F%2Fevil.example%2Fsub", opts: { fail: { download_and_run_update: "download request failed: Unsupported protocol" }, answers: { get_update_progress: verified } },
      text: "download request failed: Unsupported protocol", opened: [DOWNLOAD_PAGE], windows: [] },
    { name: "not verified", fileUrl: FILE, opts: { fail: { download_and_run_update: "download request failed: the downloader is missing" }, answers: { get_update_progress: unverified } },
      text: "download request failed: the downloader is missing", opened: [DOWNLOAD_PAGE], windows: [] },
    { name: "no progress command", fileUrl: FILE, opts: { fail: { download_and_run_update: "download HTTP 500 Internal Server Error" } },
      text: "download HTTP 500 Internal Server Error", opened: [DOWNLOAD_PAGE], windows: [] },
    { name: "no bridge", fileUrl: FILE, opts: { bridge: false }, text: "Command bridge invoke() is unavailable", opened: [], windows: [DOWNLOAD_PAGE] },
  ];
  for (const c of cases) {
    const h = await openPage({ ...c.opts, api: { [LATEST]: () => ({ json: { ...STATEMENT, version: "5.0.1", fileUrl: c.fileUrl } }) } });
    try {
      await h.waitFor(() => document.getElementById("updateBanner").classList.contains("show"), undefined, c.name);
      await h.click("updateBtn");
      await h.waitStatus(c.text);
      assert.equal((await h.status()).cls, "status-bar err", c.name);
      await h.waitFor(() => window.__opened.length + window.__windows.length > 0, undefined, c.name);
      await h.idle();
      assert.deepEqual(await h.opened(), c.opened, c.name);
      assert.deepEqual((await h.windows()).map((w) => w.url), c.windows, c.name);
      assert.equal(await h.shown("updateBanner"), true, c.name);
      assert.deepEqual([await h.disabled("updateBtn"), await h.disabled("setInstallBtn")], [false, false], c.name);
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
    assert.equal(await h.value(() => __zelvoTest.pendingUpdateUrl), FILE);
    answer = { json: { version: "5.0.0", fileUrl: FILE } };
    await h.click("setCheckUpdateBtn");
    await h.waitFor(() => document.getElementById("setUpdateStatus").textContent === "У вас актуальная версия");
    assert.equal(await h.shown("updateBanner"), false);
    assert.equal(await h.shown("setInstallRow"), false);
    assert.equal(await h.value(() => __zelvoTest.pendingUpdateUrl), null);
    await h.click("setInstallBtn");
    assert.deepEqual((await h.calls()).filter((x) => x.name === "download_and_run_update"), []);
    // The last result follows a language switch.
    await h.eval(() => document.querySelector('#langSeg [data-lang-val="en"]').click());
    assert.equal(await h.text("setUpdateStatus"), "You are up to date");
  } finally { await h.close(); }
});

test("a refused release: the update is reported unverified and nothing is opened", async () => {
  const refusals = [
    "update refused: the release signature does not match its statement",
    "update refused: version 5.0.1 is not newer than the running 5.0.1",
    "update refused: the download's SHA-256 does not match the signed one",
  ].map((error) => ({ code: "update_refused", error }));
  for (const [i, lang] of ["ru", "en", "ru"].entries()) {
    const h = await openPage({ storage: { zvpn_lang: lang }, fail: { download_and_run_update: refusals[i] },
      answers: { get_update_progress: { phase: "idle", received: 0, total: 0, verified: true } },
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

test("no application installs packages: said in the page's language, the package kept, its folder and the download page offered, nothing opened by itself", async () => {
  const KEPT = "/run/user/1000/zelvo-vpn-update.deb";
  const noHandler = { code: "no_handler", error: "package open failed: No application is registered as handling this file" };
  const texts = {
    ru: "Не найдено приложение для установки пакетов. Пакет обновления проверен и сохранён — установите его вручную или скачайте со страницы загрузки.",
    en: "No app for installing packages is set up. The update package is verified and kept: install it yourself or get it from the download page.",
  };
  for (const lang of ["ru", "en"]) {
    const h = await openPage({ storage: { zvpn_lang: lang }, fail: { download_and_run_update: noHandler },
      answers: { get_platform: "LINUX", get_update_progress: { phase: "idle", received: 0, total: 0, verified: true, package: KEPT }, "plugin:opener|reveal_item_in_dir": null },
      api: { "GET /api/v1/downloads/latest?platform=LINUX": () => ({ json: { ...STATEMENT, fileUrl: "https://dl.example/zelvo-vpn.deb" } }) } });
    try {
      await h.waitFor(() => document.getElementById("updateBanner").classList.contains("show"));
      assert.equal(await h.shown("updateRevealBtn"), false);
      await h.click("updateBtn");
      await h.waitStatus(texts[lang]);
      assert.equal((await h.status()).cls, "status-bar err");
      await h.waitFor(() => getComputedStyle(document.getElementById("updateRevealBtn")).display !== "none");
      assert.equal(await h.text("updateRevealBtn"), lang === "en" ? "Show file" : "Показать файл");
      assert.equal(await h.text("updatePageBtn"), lang === "en" ? "Download page" : "Страница загрузки");
      await h.idle();
      // Neither the package's address nor any page opened without a word.
      assert.deepEqual(await h.opened(), []);
      assert.deepEqual(await h.windows(), []);

      await h.click("updateRevealBtn");
      await h.waitFor(() => window.__calls.some((c) => c.name === "plugin:opener|reveal_item_in_dir"));
      const reveal = (await h.eval(() => window.__calls)).filter((c) => c.name === "plugin:opener|reveal_item_in_dir");
      assert.deepEqual(reveal.map((c) => c.args), [{ path: KEPT }]);
      await h.click("updatePageBtn");
      await h.waitFor(() => window.__opened.length > 0);
      assert.deepEqual(await h.opened(), [DOWNLOAD_PAGE]);
    } finally { await h.close(); }
  }
});

test("a refusal is told by the failure's stable code, never by its text", async () => {
  const h = await openPage({});
  try {
    const got = await h.eval(() => {
      const { isUpdateRefusal } = window.__zelvoTest;
      const coded = (code, text) => Object.assign(new Error(text), { code });
      return [
        isUpdateRefusal(coded("update_refused", "the release signature does not match its statement")),
        isUpdateRefusal(new Error("update refused: the download's SHA-256 does not match the signed one")),
        isUpdateRefusal(coded("download_failed", "could not resolve host")),
        isUpdateRefusal(new Error("could not resolve host")),
        isUpdateRefusal("update refused: a bare text"),
      ];
    });
    assert.deepEqual(got, [true, false, false, false, false]);
  } finally { await h.close(); }
});
