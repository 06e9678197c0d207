import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, deferred, SESSION, API } from "./lib/harness.mjs";

after(shutdown);

const STATUS = "GET /api/v1/vpn/status";
const CONN = "POST /api/v1/vpn/connection";
const HEALTH = "GET /api/v1/health/live";

async function dashboard(opts) {
  const h = await openPage({ storage: SESSION(), ...opts });
  await h.waitFor(() => !document.getElementById("statusBar").classList.contains("load"), undefined, "status load");
  return h;
}

test("state table: label, connect button and status line", async () => {
  const cases = [
    ["NONE", "Нет подписки", false, "Нет активной подписки. Оформите через Telegram-бот.", "warn"],
    // The key is still being prepared: the page waits for it (and asks again by itself).
    ["PROVISIONING", "Активируется…", false, "Ключ готовится — статус обновится сам через несколько секунд…", "load"],
    ["ACTIVE", "Активна ✓", true, "Подписка активна. Нажмите «Подключить VPN».", "ok"],
    ["TRIALING", "Пробный период", false, "Пробный период. Продлите подписку, чтобы подключиться.", "warn"],
    ["SUSPENDED", "Приостановлена", false, "Статус подписки: Приостановлена", "warn"],
    ["EXPIRED", "Истекла", false, "Подписка закончилась. Продлите её, чтобы подключиться.", "warn"],
    ["FROZEN", "FROZEN", false, "Статус подписки: FROZEN", "warn"],
  ];
  let state = "ACTIVE";
  const h = await dashboard({ api: { [STATUS]: () => ({ json: { state } }) } });
  try {
    for (const [s, label, live, text, tone] of cases) {
      state = s;
      await h.click("refreshStatusBtn");
      await h.waitStatus(text);
      assert.equal(await h.text("vpnState"), label, s);
      assert.equal(await h.disabled("connectBtn"), !live, s);
      assert.equal(await h.eval(() => document.getElementById("connectBtn").classList.contains("is-live")), live, s);
      assert.equal((await h.status()).cls, `status-bar ${tone}`, s);
    }
  } finally { await h.close(); }
});

test("status fields: expiry by language in local time, devices, region", async () => {
  const cases = [
    { lang: "ru", tz: "Europe/Berlin", answer: { state: "ACTIVE", expiresAt: "2027-01-05T23:30:00Z", devicesUsed: 0, region: "nl" },
      expiry: "06.01.2027", devices: "0 / —", region: "NL" },
    { lang: "en", tz: "Europe/Berlin", answer: { state: "ACTIVE", expiresAt: "2027-01-05T23:30:00Z", deviceLimit: 5, region: "" },
      expiry: "1/6/2027", devices: "— / 5", region: "Auto" },
    { lang: "en", tz: "Pacific/Honolulu", answer: { state: "ACTIVE", expiresAt: "2027-11-25T08:00:00Z", devicesUsed: 2, deviceLimit: 3 },
      expiry: "11/24/2027", devices: "2 / 3", region: "Auto" },
    { lang: "ru", tz: "Europe/Berlin", answer: { state: "NONE", devicesUsed: null, deviceLimit: null, region: "de-fra" },
      expiry: "—", devices: "— / —", region: "DE-FRA" },
  ];
  for (const c of cases) {
    const h = await dashboard({ timezoneId: c.tz, storage: { ...SESSION(), zvpn_lang: c.lang }, api: { [STATUS]: () => ({ json: c.answer }) } });
    try {
      assert.deepEqual(
        [await h.text("vpnExpiry"), await h.text("setSubExpiry"), await h.value(() => __zelvoTest.accountExpiry), await h.text("vpnDevices"), await h.text("vpnRegion")],
        [c.expiry, c.expiry, c.expiry, c.devices, c.region], JSON.stringify(c));
    } finally { await h.close(); }
  }
});

test("a failed status load keeps the figures and reports the friendly text", async () => {
  let failure = null;
  const h = await dashboard({ api: { [STATUS]: () => (failure ? failure.promise : { json: { state: "ACTIVE", region: "fi" } }) } });
  try {
    failure = deferred();
    await h.click("refreshStatusBtn");
    assert.deepEqual(await h.status(), { text: "Обновляем статус…", cls: "status-bar load", spinners: 1 });
    failure.resolve({ status: 403, json: { error: { code: "SUBSCRIPTION_NOT_ACTIVE" } } });
    await h.waitStatus("Не удалось загрузить статус: Нет активной подписки");
    assert.equal(await h.text("vpnRegion"), "FI");
    assert.equal(await h.disabled("connectBtn"), false);
  } finally { await h.close(); }
});

test("latency probe: time to the answer, at least 1 ms, any status; \"—\" on failure or after 4 s", async () => {
  const health = [];
  const h = await dashboard({ clock: true, api: { [STATUS]: () => ({ json: { state: "ACTIVE" } }), [HEALTH]: () => (health.length ? health.shift()() : { json: {} }) } });
  try {
    await h.waitFor(() => document.getElementById("vpnPing").textContent.endsWith("ms"));
    const probe = async (answer, advance) => {
      const d = deferred();
      health.push(() => d.promise);
      const before = h.reqs("GET", "/api/v1/health/live").length;
      await h.eval(() => { __zelvoTest.probePing(); });
      assert.equal(await h.text("vpnPing"), "…");
      await h.waitRequests("GET", "/api/v1/health/live", before + 1);
      if (advance) await h.page.clock.runFor(advance);
      d.resolve(answer);
      await h.waitFor(() => document.getElementById("vpnPing").textContent !== "…");
      return h.text("vpnPing");
    };
    assert.equal(await probe({ status: 503, body: "" }, 0), "1 ms");
    assert.equal(await probe({ json: {} }, 137), "137 ms");
    assert.equal(await probe("abort", 0), "—");
    assert.equal(await probe("hang", 4000), "—");
    const r = h.reqs("GET", "/api/v1/health/live").at(-1);
    assert.equal(r.headers.authorization, undefined);
    assert.equal(r.headers["content-type"], undefined);
  } finally { await h.close(); }
});

test("connect: masked URL, buttons, and the connect button usable again back on the dashboard", async () => {
  const url = "https://user:secret@sub.example.com:8443/api/sub/abc?token=t0k#frag";
  const h = await dashboard({ api: { [STATUS]: () => ({ json: { state: "ACTIVE" } }), [CONN]: () => ({ json: { subscriptionUrl: url } }) } });
  try {
    await h.click("connectBtn");
    await h.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
    const conn = h.reqs("POST", "/api/v1/vpn/connection")[0];
    assert.equal(conn.headers.authorization, "Bearer acc-1");
    assert.equal(conn.body, null);
    assert.equal(await h.view(), "view-connected");
    assert.equal(await h.text("urlBox"), "https://sub.example.com:8443/…");
    assert.equal(await h.eval(() => document.getElementById("urlBox").className), "url-box");
    for (const id of ["copyUrlBtn", "hiddifyBtn", "v2rayNBtn", "v2rayNGBtn"]) assert.equal(await h.disabled(id), false, id);
    await h.click("backToDashBtn");
    assert.equal(await h.view(), "view-dashboard");
    assert.equal(await h.disabled("connectBtn"), false);
    // Pressed again, it fetches a fresh URL.
    await h.click("connectBtn");
    await h.waitRequests("POST", "/api/v1/vpn/connection", 2);
    await h.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
    assert.equal(await h.view(), "view-connected");
  } finally { await h.close(); }
});

test("back from the connection view (button or Escape): the connect button is as the status load left it", async () => {
  const cases = [
    { back: "button", state: "ACTIVE", enabled: true },
    { back: "Escape", state: "ACTIVE", enabled: true },
    // A status load while the connection view is shown that finds the subscription gone.
    { back: "Escape", state: "ACTIVE", later: "NONE", enabled: false },
  ];
  for (const c of cases) {
    let state = c.state;
    const h = await dashboard({ api: { [STATUS]: () => ({ json: { state } }), [CONN]: () => ({ json: { subscriptionUrl: "https://s.example/x" } }) } });
    try {
      assert.equal(await h.disabled("connectBtn"), false);
      await h.click("connectBtn");
      await h.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
      assert.equal(await h.view(), "view-connected");
      if (c.later) {
        state = c.later;
        await h.eval(() => __zelvoTest.loadVpnStatus());
        await h.waitStatus("Нет активной подписки. Оформите через Telegram-бот.");
      }
      if (c.back === "button") await h.click("backToDashBtn");
      else await h.page.keyboard.press("Escape");
      assert.equal(await h.view(), "view-dashboard", JSON.stringify(c));
      assert.equal(await h.disabled("connectBtn"), !c.enabled, JSON.stringify(c));
    } finally { await h.close(); }
  }
});

test("expiry label: «Истекает» for a date ahead, «Истекла» / Expired once the date is past", async () => {
  const cases = [
    { lang: "ru", state: "ACTIVE", expiresAt: "2099-05-01T00:00:00Z", label: "Истекает" },
    { lang: "ru", state: "EXPIRED", expiresAt: "2020-05-01T00:00:00Z", label: "Истекла" },
    { lang: "ru", state: "NONE", expiresAt: "2020-05-01T00:00:00Z", label: "Истекла" },
    { lang: "en", state: "ACTIVE", expiresAt: "2099-05-01T00:00:00Z", label: "Expires" },
    { lang: "en", state: "EXPIRED", expiresAt: "2020-05-01T00:00:00Z", label: "Expired" },
    { lang: "ru", state: "ACTIVE", expiresAt: undefined, label: "Истекает" },
    { lang: "ru", state: "EXPIRED", expiresAt: undefined, label: "Истекла" },
  ];
  for (const c of cases) {
    const h = await dashboard({ storage: { ...SESSION(), zvpn_lang: c.lang }, api: { [STATUS]: () => ({ json: { state: c.state, expiresAt: c.expiresAt } }) } });
    try {
      assert.equal(await h.text("vpnExpiryLabel"), c.label, JSON.stringify(c));
    } finally { await h.close(); }
  }
  // A renewal seen by the next status load turns the label back; a language switch follows it.
  let expiresAt = "2020-05-01T00:00:00Z";
  const h = await dashboard({ api: { [STATUS]: () => ({ json: { state: "ACTIVE", expiresAt } }) } });
  try {
    assert.equal(await h.text("vpnExpiryLabel"), "Истекла");
    await h.eval(() => __zelvoTest.setLang("en"));
    assert.equal(await h.text("vpnExpiryLabel"), "Expired");
    expiresAt = "2099-05-01T00:00:00Z";
    await h.click("refreshStatusBtn");
    await h.waitFor(() => document.getElementById("vpnExpiryLabel").textContent === "Expires");
  } finally { await h.close(); }
});

test("an outward link the desktop cannot open: the failure and the address in the status line", async () => {
  const h = await dashboard({ api: { [STATUS]: () => ({ json: { state: "ACTIVE" } }), [CONN]: () => ({ json: { subscriptionUrl: "https://s.example/x" } }) } });
  try {
    await h.click("connectBtn");
    await h.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
    // The host's opener finds no application for web pages.
    await h.eval(() => { window.zelvo.openUrl = (url) => { window.__opened.push(url); return Promise.reject(new Error("Operation not supported")); }; });
    await h.click("hiddifyDlLink");
    await h.waitStatus("Не удалось открыть ссылку (Operation not supported). Откройте адрес вручную: https://hiddify.com/app/download");
    assert.equal((await h.status()).cls, "status-bar err");
    assert.deepEqual(await h.opened(), ["https://hiddify.com/app/download"]);
    // No second, silent attempt through a new window.
    assert.deepEqual(await h.windows(), []);
    // The address can be selected in the status line (the rest of the page cannot).
    assert.equal(await h.eval(() => getComputedStyle(document.getElementById("statusText")).userSelect), "text");
    // The bot and the site fail the same visible way.
    const others = [
      [() => __zelvoTest.openTelegram(), "https://t.me/rorivadu_dov"],
      [() => document.getElementById("setSiteBtn").click(), API],
      [() => document.getElementById("setBotBtn").click(), "https://t.me/rorivadu_dov"],
    ];
    for (const [press, url] of others) {
      await h.eval(() => __zelvoTest.setStatus("—"));
      await h.eval(press);
      await h.waitStatus(`Не удалось открыть ссылку (Operation not supported). Откройте адрес вручную: ${url}`);
    }
    assert.deepEqual(await h.windows(), []);
  } finally { await h.close(); }
});

test("masked URL: scheme and host only, non-default port kept, unparsable text", async () => {
  const cases = [
    ["https://sub.example.com:8443/p?q=1", "https://sub.example.com:8443/…"],
    ["https://sub.example.com:443/p", "https://sub.example.com/…"],
    ["http://u:p@10.0.0.1:80/x#y", "http://10.0.0.1/…"],
    ["vless://uuid@host.example:443?type=tcp", "vless://host.example:443/…"],
    ["not a url", "[ссылка получена]"],
    ["<b>x</b>", "[ссылка получена]"],
  ];
  const h = await openPage({});
  try {
    assert.deepEqual(await h.eval((cs) => cs.map(([u]) => __zelvoTest.maskUrl(u)), cases), cases.map((c) => c[1]));
  } finally { await h.close(); }
});

// v2rayNG runs on Android only: its button shows the QR code instead (tested with the subscription's period).
test("hand-off: the desktop clients' import URLs, byte-exact, through the opener and its fallback", async () => {
  const subs = [
    "https://sub.example.com/api/sub/abc?token=x&y=1#frag",
    "https://sub.example.com/ü/?&=#'()*!~",
  ];
  for (const sub of subs) {
    const h = await dashboard({ api: { [STATUS]: () => ({ json: { state: "ACTIVE" } }), [CONN]: () => ({ json: { subscriptionUrl: sub } }) } });
    try {
      await h.click("connectBtn");
      await h.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
      await h.click("hiddifyBtn");
      await h.click("v2rayNBtn");
      await h.click("clashBtn");
      const enc = encodeURIComponent(sub);
      const want = [`hiddify://import/${enc}`, `v2rayn://install-config/?url=${enc}`, `clash://install-config?url=${enc}`];
      await h.waitFor((n) => window.__windows.length === n, 3);
      assert.deepEqual(await h.opened(), want);
      assert.deepEqual((await h.windows()).map((w) => w.url), want);
      assert.ok(!want[0].slice("hiddify://import/".length).match(/[:/?&=#]/));
      // A host that cannot say what is installed: handed over, with a hint in case nothing opened.
      assert.deepEqual(await h.status(), { text: "Ссылка отправлена в Clash. Если приложение не открылось, установите его или скопируйте ссылку.", cls: "status-bar ok", spinners: 0 });
      await h.eval(() => __zelvoTest.openVpnClient("nekobox")); // not a client of the page: nothing happens
      assert.equal((await h.opened()).length, 3);
      await h.click("hiddifyDlLink");
      assert.equal((await h.opened()).at(-1), "https://hiddify.com/app/download");
    } finally { await h.close(); }
  }
});

test("connection failures: back to the dashboard, except after a 401", async () => {
  const cases = [
    // A 401 whose refresh got no answer: the session may still be good, the view stays.
    { answer: { status: 401, body: "" }, refresh: "abort", text: "Ошибка подключения: Сессия истекла, войдите снова", view: "view-connected" },
    // The key still being prepared is not a failure: the page waits for it (tested with the period).
    { answer: { status: 409, json: { error: { code: "PROVISIONING_IN_PROGRESS" } } }, text: "Ключ готовится — статус обновится сам через несколько секунд…", view: "view-dashboard", cls: "status-bar load", waiting: true },
    { answer: { status: 500, json: { error: { code: "INTERNAL_ERROR" } } }, text: "Ошибка подключения: Внутренняя ошибка сервиса — попробуйте позже", view: "view-dashboard" },
    // No answer at all: the link kept from before stays in use.
    { answer: "abort", text: "Сервис не отвечает — показана сохранённая ссылка подписки.", view: "view-connected", cls: "status-bar warn" },
  ];
  for (const c of cases) {
    let n = 0;
    const h = await dashboard({
      api: {
        [STATUS]: () => ({ json: { state: "ACTIVE" } }),
        [CONN]: () => (n++ === 0 ? { json: { subscriptionUrl: "https://s.example/x" } } : c.answer),
        "POST /api/v1/auth/refresh": () => c.refresh || { status: 401, body: "" },
      },
    });
    try {
      await h.click("connectBtn");
      await h.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
      await h.click("refreshConnBtn");
      await h.waitStatus(c.text);
      assert.equal((await h.status()).cls, c.cls ?? "status-bar err");
      assert.equal(await h.view(), c.view);
      assert.equal(await h.disabled("connectBtn"), !!c.waiting);
      assert.equal(await h.text("urlBox"), "https://s.example/…");
    } finally { await h.close(); }
  }
});

test("copying the URL: the full URL, a 1.8 s confirmation, a refusal that says so", async () => {
  const sub = "https://u:p@s.example:444/secret?x=1";
  const api = { [STATUS]: () => ({ json: { state: "ACTIVE" } }), [CONN]: () => ({ json: { subscriptionUrl: sub } }) };
  const h = await dashboard({ clock: true, api });
  try {
    await h.click("copyUrlBtn");
    assert.deepEqual(await h.clipboard(), []);
    await h.click("connectBtn");
    await h.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
    await h.click("urlBox");
    await h.waitFor(() => document.getElementById("copyUrlBtn").textContent === "Скопировано ✓");
    await h.page.clock.runFor(1000);
    await h.click("copyUrlBtn");
    await h.page.clock.runFor(1000);
    assert.equal(await h.text("copyUrlBtn"), "Скопировано ✓");
    await h.page.clock.runFor(800);
    assert.equal(await h.text("copyUrlBtn"), "Скопировать");
    assert.deepEqual(await h.clipboard(), [sub, sub]);
  } finally { await h.close(); }
  const h2 = await dashboard({ clipboardFails: true, api });
  try {
    await h2.click("connectBtn");
    await h2.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
    await h2.click("copyUrlBtn");
    await h2.idle();
    assert.equal(await h2.text("copyUrlBtn"), "Скопировать");
    // A failed copy is not passed over in silence.
    assert.deepEqual(await h2.status(), { text: "Не удалось скопировать: copy failed: the display has no clipboard", cls: "status-bar err", spinners: 0 });
  } finally { await h2.close(); }
});
