import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, SESSION, API } from "./lib/harness.mjs";

after(shutdown);

const STATUS = { "GET /api/v1/vpn/status": () => ({ json: { state: "ACTIVE", expiresAt: "2027-03-01T12:00:00Z" } }) };
const ME = { "GET /api/v1/me": () => ({ json: { displayName: "Ann", telegramId: 4242 } }) };

async function signedIn(opts = {}) {
  const h = await openPage({ storage: SESSION(), ...opts, api: { ...STATUS, ...ME, ...(opts.api || {}) } });
  await h.waitFor(() => document.getElementById("dashTgId").textContent === "4242" && !document.getElementById("statusBar").classList.contains("load"));
  return h;
}

test("settings while signed out: empty account, no logout, no referral request", async () => {
  const h = await openPage({});
  try {
    await h.click("settingsBtn");
    assert.equal(await h.view(), "view-settings");
    assert.deepEqual([await h.text("setUserName"), await h.text("setCopyTgId"), await h.text("setSubExpiry")], ["—", "—", "—"]);
    assert.equal(await h.shown("setLogoutBtn"), false);
    assert.equal(await h.text("refLinkPreview"), "Войдите, чтобы увидеть ссылку");
    assert.equal(await h.text("refStats"), "");
    await h.click("copyRefBtn");
    await h.waitStatus("Реферальная ссылка недоступна");
    assert.equal((await h.status()).cls, "status-bar warn");
    assert.equal(h.reqs("GET", "/api/v1/referrals").length, 0);
    await h.click("setCopyTgId");
    assert.equal(await h.text("setCopyTgId"), "—");
    assert.deepEqual(await h.clipboard(), []);
    await h.click("settingsBackBtn");
    assert.equal(await h.view(), "view-idle");
  } finally { await h.close(); }
});

test("settings while signed in: account rows, logout button, and sign-out from there", async () => {
  const h = await signedIn({ api: { "GET /api/v1/referrals": () => ({ json: { link: "https://t.me/bot?start=ref_1" } }) } });
  try {
    await h.click("settingsBtn");
    assert.deepEqual([await h.text("setUserName"), await h.text("setCopyTgId"), await h.text("setSubExpiry")], ["Ann", "4242", "01.03.2027"]);
    assert.equal(await h.shown("setLogoutBtn"), true);
    await h.waitFor(() => document.getElementById("refLinkPreview").textContent.startsWith("https://"));
    await h.click("setLogoutBtn");
    assert.equal(await h.view(), "view-idle");
    assert.equal(await h.shown("setLogoutBtn"), false);
    // The link of the account just left is gone.
    await h.click("settingsBtn");
    assert.deepEqual([await h.text("setUserName"), await h.text("setCopyTgId"), await h.text("setSubExpiry")], ["—", "—", "—"]);
    assert.equal(await h.text("refLinkPreview"), "Войдите, чтобы увидеть ссылку");
    await h.click("copyRefBtn");
    await h.waitStatus("Реферальная ссылка недоступна");
  } finally { await h.close(); }
});

test("referral states and copying", async () => {
  const cases = [
    { name: "link and counts", answer: { json: { link: "https://t.me/b?start=r", code: "r", invitedCount: 3, confirmedPurchases: 1 } },
      preview: "https://t.me/b?start=r", stats: "Приглашено: 3 · Покупок: 1", copy: ["Реферальная ссылка скопирована", "ok"], clip: ["https://t.me/b?start=r"] },
    { name: "code only, no counts", answer: { json: { code: "ABCD", invitedCount: null } },
      preview: "ABCD", stats: "Приглашено: 0 · Покупок: 0", copy: ["Реферальная ссылка недоступна", "warn"], clip: [] },
    { name: "empty answer", answer: { json: {} }, preview: "—", stats: "Приглашено: 0 · Покупок: 0", copy: ["Реферальная ссылка недоступна", "warn"], clip: [] },
    { name: "failure", answer: { status: 500, body: "" }, preview: "Не удалось загрузить", stats: "", copy: ["Реферальная ссылка недоступна", "warn"], clip: [] },
    { name: "clipboard refuses", clipboardFails: true, answer: { json: { link: "https://t.me/b?start=z" } },
      preview: "https://t.me/b?start=z", stats: "Приглашено: 0 · Покупок: 0", copy: ["https://t.me/b?start=z", "ok"], clip: [] },
  ];
  for (const c of cases) {
    const h = await signedIn({ clipboardFails: c.clipboardFails, api: { "GET /api/v1/referrals": () => c.answer } });
    try {
      await h.click("settingsBtn");
      await h.waitFor(() => document.getElementById("refStats").textContent !== "Загрузка…");
      assert.equal(await h.text("refLinkPreview"), c.preview, c.name);
      assert.equal(await h.text("refStats"), c.stats, c.name);
      assert.equal(h.reqs("GET", "/api/v1/referrals")[0].headers.authorization, "Bearer acc-1");
      await h.click("copyRefBtn");
      await h.waitStatus(c.copy[0]);
      assert.equal((await h.status()).cls, `status-bar ${c.copy[1]}`, c.name);
      assert.deepEqual(await h.clipboard(), c.clip, c.name);
    } finally { await h.close(); }
  }
});

test("toggles are read from the host: tray first, then autostart", async () => {
  const h = await openPage({});
  try {
    await h.eval(() => { window.__hostState.tray = false; window.__hostState.autostart = true; });
    await h.click("settingsBtn");
    await h.waitFor(() => document.getElementById("autostartToggle").classList.contains("on"));
    assert.deepEqual(await h.eval(() => ["trayToggle", "autostartToggle"].map((id) => [document.getElementById(id).className, document.getElementById(id).getAttribute("aria-pressed")])),
      [["toggle", "false"], ["toggle on", "true"]]);
    const names = (await h.calls()).map((c) => c.name);
    // Then whether a tray shows the icon at all (the close row says so when not); the update check asks
    // which platform it is on.
    // (get_service_origins is the page's start, not the settings view's; get_service_proxy is its own row's.)
    assert.deepEqual(
      names.filter((n) => n.startsWith("get_") && n !== "get_platform" && n !== "get_service_origins" && n !== "get_service_proxy"),
      ["get_minimize_to_tray", "get_autostart", "get_tray_available"],
    );
  } finally { await h.close(); }
});

test("hide-to-tray toggle: flips at once, failure ignored, choice stored", async () => {
  for (const fail of [undefined, { set_minimize_to_tray: "boom" }]) {
    const h = await openPage({ fail });
    try {
      await h.click("trayToggle");
      await h.waitFor(() => localStorage.getItem("zvpn_tray") === "0");
      assert.deepEqual(await h.eval(() => [document.getElementById("trayToggle").className, document.getElementById("trayToggle").getAttribute("aria-pressed")]), ["toggle", "false"]);
      assert.deepEqual((await h.calls()).filter((c) => c.name === "set_minimize_to_tray").map((c) => c.args), [{ enabled: false }]);
      assert.equal((await h.status()).text, "Добро пожаловать. Войдите через Telegram.");
      await h.click("trayToggle");
      await h.waitFor(() => localStorage.getItem("zvpn_tray") === "1");
    } finally { await h.close(); }
  }
  const h = await openPage({ bridge: false });
  try {
    await h.click("trayToggle");
    await h.waitFor(() => localStorage.getItem("zvpn_tray") === "0");
    assert.equal(await h.eval(() => document.getElementById("trayToggle").classList.contains("on")), false);
  } finally { await h.close(); }
});

test("the stored hide-to-tray choice is handed to the host at every start", async () => {
  const cases = [
    { name: "switched off", stored: "0", sent: [{ enabled: false }], host: false, look: ["toggle", "false"] },
    { name: "switched on", stored: "1", sent: [{ enabled: true }], host: true, look: ["toggle on", "true"] },
    { name: "never chosen", stored: undefined, sent: [], host: true, look: ["toggle on", "true"] },
    { name: "host refuses", stored: "0", fail: { set_minimize_to_tray: "boom" }, sent: [{ enabled: false }], host: true, look: ["toggle", "false"] },
  ];
  for (const c of cases) {
    const h = await openPage({ storage: c.stored === undefined ? {} : { zvpn_tray: c.stored }, fail: c.fail });
    try {
      await h.idle();
      assert.deepEqual((await h.calls()).filter((x) => x.name === "set_minimize_to_tray").map((x) => x.args), c.sent, c.name);
      assert.equal(await h.eval(() => window.__hostState.tray), c.host, c.name);
      const look = () => h.eval(() => [document.getElementById("trayToggle").className, document.getElementById("trayToggle").getAttribute("aria-pressed")]);
      assert.deepEqual(await look(), c.look, c.name);
      if (!c.fail) {
        // The settings view reads the host and shows the same.
        await h.click("settingsBtn");
        await h.waitFor(() => window.__calls.some((x) => x.name === "get_autostart"));
        await h.idle();
        assert.deepEqual(await look(), c.look, c.name);
      }
      assert.equal((await h.status()).text, "Добро пожаловать. Войдите через Telegram.", c.name);
    } finally { await h.close(); }
  }
});

test("start-at-login toggle: flips only on success, errors shown", async () => {
  const cases = [
    { opts: {}, status: ["Автозапуск включён", "ok"], on: true },
    { opts: { fail: { set_autostart: "RegCreateKeyEx failed: 5" } }, status: ["Автозапуск: RegCreateKeyEx failed: 5", "err"], on: false },
    { opts: { fail: { set_autostart: "RegSetValueEx failed: 2" }, bareRejections: true }, status: ["Автозапуск: RegSetValueEx failed: 2", "err"], on: false },
    { opts: { bridge: false }, status: ["Автозапуск: Command bridge invoke() is unavailable", "err"], on: false },
  ];
  for (const c of cases) {
    const h = await openPage(c.opts);
    try {
      await h.click("autostartToggle");
      await h.waitStatus(c.status[0]);
      assert.equal((await h.status()).cls, `status-bar ${c.status[1]}`);
      assert.equal(await h.eval(() => document.getElementById("autostartToggle").getAttribute("aria-pressed")), String(c.on));
      if (c.on) {
        await h.click("autostartToggle");
        await h.waitStatus("Автозапуск выключен");
        assert.deepEqual((await h.calls()).filter((x) => x.name === "set_autostart").map((x) => x.args), [{ enabled: true }, { enabled: false }]);
      }
    } finally { await h.close(); }
  }
});

test("Telegram ID copy: 1.4 s confirmation in the current language, always ending on the ID", async () => {
  const h = await signedIn({ clock: true, storage: { ...SESSION(), zvpn_lang: "en" } });
  try {
    await h.click("settingsBtn");
    await h.click("setCopyTgId");
    await h.waitFor(() => document.getElementById("setCopyTgId").textContent === "Copied ✓");
    await h.page.clock.runFor(700);
    await h.click("setCopyTgId");
    await h.page.clock.runFor(1000);
    assert.equal(await h.text("setCopyTgId"), "Copied ✓");
    await h.page.clock.runFor(400);
    assert.equal(await h.text("setCopyTgId"), "4242");
    assert.deepEqual(await h.clipboard(), ["4242", "4242"]);
  } finally { await h.close(); }
});

test("contacts open the site and the bot", async () => {
  const h = await openPage({});
  try {
    for (const id of ["setSiteBtn", "setHelpBtn", "setBotBtn"]) await h.click(id);
    assert.deepEqual(await h.opened(), [API, API, "https://t.me/rorivadu_dov"]);
  } finally { await h.close(); }
});

test("back returns to the view settings were opened from, as it was", async () => {
  const h = await signedIn({ api: { "POST /api/v1/vpn/connection": () => ({ json: { subscriptionUrl: "https://s.example:9/x" } }) } });
  try {
    await h.click("connectBtn");
    await h.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
    await h.view();
    await h.click("settingsBtn");
    assert.equal(await h.view(), "view-settings");
    await h.click("settingsBackBtn");
    assert.equal(await h.view(), "view-connected");
    assert.equal(await h.text("urlBox"), "https://s.example:9/…");
    assert.equal(await h.disabled("hiddifyBtn"), false);
  } finally { await h.close(); }
});

test("freeing memory in the tray: on after 5 minutes by default, the user's choice kept and handed to the host", async () => {
  const unloading = async (h) => (await h.calls()).filter((c) => c.name === "set_tray_unloading").map((c) => c.args);
  const h = await openPage({ answers: { set_tray_unloading: null } });
  try {
    await h.waitFor(() => window.__calls.some((c) => c.name === "set_tray_unloading"));
    assert.deepEqual(await unloading(h), [{ enabled: true, delay_minutes: 5 }]);
    await h.click("settingsBtn");
    await h.eval(() => { const s = document.getElementById("unloadDelay"); s.value = "15"; s.dispatchEvent(new Event("change")); });
    await h.waitStatus("Окно будет выгружаться из памяти через 15 мин в трее");
    assert.equal(await h.storage("zvpn_tray_unload"), "15");
    await h.click("unloadToggle");
    await h.waitStatus("Окно остаётся в памяти в трее");
    assert.equal(await h.storage("zvpn_tray_unload"), "off");
    assert.deepEqual((await unloading(h)).slice(1), [{ enabled: true, delay_minutes: 15 }, { enabled: false, delay_minutes: 15 }]);
    assert.equal(await h.eval(() => document.getElementById("unloadDelay").disabled), true);
  } finally { await h.close(); }
  const again = await openPage({ storage: { zvpn_tray_unload: "off" }, answers: { set_tray_unloading: null } });
  try {
    await again.waitFor(() => window.__calls.some((c) => c.name === "set_tray_unloading"));
    assert.deepEqual(await unloading(again), [{ enabled: false, delay_minutes: 5 }]);
    assert.equal(await again.eval(() => document.getElementById("unloadToggle").getAttribute("aria-pressed")), "false");
  } finally { await again.close(); }
});
