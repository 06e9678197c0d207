// The subscription's period around the dashboard: days left, renewal, the key being prepared,
// reminders before the end (on a fake clock), the tray's state, the Clash and phone hand-offs,
// copying through the host, and the page in English.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, sleep, SESSION } from "./lib/harness.mjs";

after(shutdown);

const STATUS = "GET /api/v1/vpn/status";
const CONN = "POST /api/v1/vpn/connection";
const NOW = new Date("2026-12-15T10:00:00Z");
const SUB = "https://sub.example.com/api/sub/abc?token=x&y=1";

async function dashboard(opts) {
  const h = await openPage({ clock: true, clockTime: NOW, ...opts, storage: { ...SESSION(), ...(opts.storage || {}) } });
  await h.waitFor(() => !document.getElementById("statusBar").classList.contains("load") ||
    document.getElementById("statusText").textContent.startsWith("Ключ готовится"), undefined, "status load");
  return h;
}

// Runs the page's clock forward in steps, letting the service's answers in between (a single long
// run would also fire every request's time limit before the answer could arrive).
async function runHours(h, hours) {
  for (let left = hours; left > 0; left -= 6) {
    await h.page.clock.runFor(Math.min(left, 6) * 3600_000);
    await sleep(150);
  }
}

const hostCalls = async (h, name) => (await h.calls()).filter((c) => c.name === name).map((c) => c.args);

test("days left beside the expiry date: Russian plural forms, today, and days since the end", async () => {
  const cases = [
    ["2026-12-27T10:00:00Z", "осталось 12 дней", "12 days left", "days-left"],
    ["2026-12-16T10:00:00Z", "остался 1 день", "1 day left", "days-left soon"],
    ["2026-12-17T10:00:00Z", "осталось 2 дня", "2 days left", "days-left soon"],
    ["2027-01-05T10:00:00Z", "остался 21 день", "21 days left", "days-left"],
    ["2026-12-26T10:00:00Z", "осталось 11 дней", "11 days left", "days-left"],
    ["2026-12-15T20:00:00Z", "заканчивается сегодня", "ends today", "days-left soon"],
    ["2026-12-14T10:00:00Z", "закончилась 1 день назад", "ended 1 day ago", "days-left ended"],
    ["2026-12-12T10:00:00Z", "закончилась 3 дня назад", "ended 3 days ago", "days-left ended"],
    ["2026-12-04T10:00:00Z", "закончилась 11 дней назад", "ended 11 days ago", "days-left ended"],
  ];
  let expiresAt = cases[0][0];
  const h = await dashboard({ api: { [STATUS]: () => ({ json: { state: "ACTIVE", expiresAt } }) } });
  try {
    for (const [end, ru, en, cls] of cases) {
      expiresAt = end;
      for (const lang of ["ru", "en"]) {
        await h.eval((l) => __zelvoTest.setLang(l), lang);
        await h.click("refreshStatusBtn");
        await h.waitFor((want) => document.getElementById("vpnDaysLeft").textContent === want, lang === "ru" ? ru : en, `${end} ${lang}`);
        assert.equal(await h.eval(() => document.getElementById("vpnDaysLeft").className), cls, end);
        assert.ok(await h.shown("vpnDaysLeft"));
      }
    }
    // No subscription, or no date: nothing beside the dash.
    expiresAt = undefined;
    await h.click("refreshStatusBtn");
    await h.waitFor(() => getComputedStyle(document.getElementById("vpnDaysLeft")).display === "none");
  } finally { await h.close(); }
});

test("accounts that cannot connect: the way forward is the main button, and a press says where it went", async () => {
  // Per state: the buttons shown (the main one first), whether the reason line shows, and where each press goes.
  const cases = [
    ["NONE", ["renewBotBtn", "renewBtn"], false],
    ["TRIALING", ["renewBtn"], false],
    ["EXPIRED", ["renewBtn"], false],
    ["SUSPENDED", ["askBotBtn"], true],
    ["ACTIVE", [], false],
    ["PROVISIONING", [], false],
  ];
  const ALL = ["renewBotBtn", "renewBtn", "askBotBtn"];
  let state = "ACTIVE";
  const h = await dashboard({ api: { [STATUS]: () => ({ json: { state, expiresAt: "2026-12-20T10:00:00Z" } }) } });
  try {
    const renewUrl = await h.value(() => __zelvoTest.RENEW_URL);
    const bot = "https://t.me/" + (await h.value(() => __zelvoTest.BOT_USERNAME));
    assert.match(renewUrl, /^https:\/\//);
    const goes = {
      renewBtn: [renewUrl, "Страница продления открыта в браузере."],
      renewBotBtn: [bot + "?start=renew", "Telegram-бот открыт — продлите подписку в нём."],
      askBotBtn: [bot, "Telegram-бот открыт — продлите подписку в нём."],
    };
    for (const [s, buttons, reason] of cases) {
      state = s;
      await h.click("refreshStatusBtn");
      await h.waitFor((want) => __zelvoTest.subscriptionState === want, s, s);
      await h.frames();
      for (const id of ALL) assert.equal(await h.shown(id), buttons.includes(id), `${s} ${id}`);
      assert.equal(await h.eval(() => !document.getElementById("suspendedNote").hidden), reason, s);
      const primary = await h.eval((ids) => ids.filter((id) => document.getElementById(id).classList.contains("btn-primary")),
        ["connectBtn", ...buttons]);
      assert.deepEqual(primary, buttons.length ? [buttons[0]] : ["connectBtn"], s);
      for (const id of buttons) {
        const before = (await h.opened()).length;
        await h.click(id);
        await h.waitStatus(goes[id][1]);
        assert.deepEqual((await h.opened()).slice(before), [goes[id][0]], `${s} ${id}`);
      }
    }
    await h.eval(() => __zelvoTest.setLang("en"));
    assert.equal(await h.text("renewBtn"), "Renew");
    await h.eval(() => __zelvoTest.logout());
    for (const id of ALL) assert.equal(await h.shown(id), false, id);
  } finally { await h.close(); }
});

test("a key being prepared: the page says so and asks again by itself, never a red error", async () => {
  let state = "PROVISIONING";
  let connection = { status: 409, json: { error: { code: "PROVISIONING_IN_PROGRESS" } } };
  const h = await dashboard({ api: { [STATUS]: () => ({ json: { state } }), [CONN]: () => connection } });
  try {
    await h.waitStatus("Ключ готовится — статус обновится сам через несколько секунд…");
    assert.equal(await h.disabled("connectBtn"), true);
    assert.equal((await h.status()).cls, "status-bar load");
    const before = h.reqs("GET", "/api/v1/vpn/status").length;
    await h.page.clock.runFor(10_000);
    await h.waitRequests("GET", "/api/v1/vpn/status", before + 1);
    await h.waitFor(() => __zelvoTest.provisioningTimer !== null, undefined, "the next look");
    // Ready: connecting is offered again.
    state = "ACTIVE";
    await h.page.clock.runFor(10_000);
    await h.waitStatus("Подписка активна. Нажмите «Подключить VPN».");
    assert.equal(await h.disabled("connectBtn"), false);

    // The service still prepares the key when Connect is pressed: the same wait, not an error.
    await h.click("connectBtn");
    await h.waitStatus("Ключ готовится — статус обновится сам через несколько секунд…");
    assert.equal(await h.view(), "view-dashboard");
    connection = { json: { subscriptionUrl: SUB } };
    const asked = h.reqs("GET", "/api/v1/vpn/status").length;
    await h.page.clock.runFor(10_000);
    await h.waitRequests("GET", "/api/v1/vpn/status", asked + 1);
    await h.waitStatus("Подписка активна. Нажмите «Подключить VPN».");
  } finally { await h.close(); }
});

test("reminders: 3 days and 1 day before the end and at the end, once each per period, across restarts", async () => {
  let expiresAt = "2026-12-18T12:00:00Z"; // 3 days and 2 hours after NOW
  const api = { [STATUS]: () => ({ json: { state: "ACTIVE", expiresAt } }) };
  let h = await dashboard({ api });
  let record;
  try {
    assert.deepEqual(await hostCalls(h, "show_notification"), []);
    await h.page.clock.runFor(2 * 3600_000 + 2000);
    await h.waitFor(() => window.__calls.some((c) => c.name === "show_notification"), undefined, "3-day reminder");
    const [first] = await hostCalls(h, "show_notification");
    assert.equal(first.title, "Zelvo VPN");
    assert.match(first.body, /^Подписка закончится через 3 дня \(18\.12\.2026\)\./);
    record = await h.storage("zvpn_reminders");
    assert.deepEqual(JSON.parse(record).sent, ["3d"]);
  } finally { await h.close(); }

  // A restart an hour later: the 3-day reminder is not shown again; the 1-day one comes on time.
  h = await dashboard({ api, clockTime: new Date("2026-12-15T13:00:00Z"), storage: { zvpn_reminders: record, zvpn_lang: "en" } });
  try {
    await h.waitFor(() => __zelvoTest.subscriptionEndsAt !== null);
    assert.deepEqual(await hostCalls(h, "show_notification"), []);
    await runHours(h, 48);
    await h.waitFor(() => window.__calls.some((c) => c.name === "show_notification"), undefined, "1-day reminder");
    assert.deepEqual((await hostCalls(h, "show_notification")).map((a) => a.body),
      ["Your subscription ends in 1 day (12/18/2026). Renew it to keep the VPN running."]);
    await runHours(h, 25);
    await h.waitFor(() => window.__calls.filter((c) => c.name === "show_notification").length === 2, undefined, "end reminder");
    assert.equal((await hostCalls(h, "show_notification"))[1].body, "Your subscription has ended. Renew it to connect again.");
    await runHours(h, 48);
    assert.equal((await hostCalls(h, "show_notification")).length, 2, "no reminder twice");
    assert.deepEqual(JSON.parse(await h.storage("zvpn_reminders")).sent, ["3d", "1d", "end"]);

    // A renewal starts a new period: its reminders come again.
    expiresAt = "2026-12-24T12:00:00Z";
    await h.click("refreshStatusBtn");
    await h.waitFor(() => __zelvoTest.subscriptionEndsAt === Date.parse("2026-12-24T12:00:00Z"));
    await runHours(h, 24);
    await h.waitFor(() => window.__calls.filter((c) => c.name === "show_notification").length === 3, undefined, "new period");
    assert.match((await hostCalls(h, "show_notification"))[2].body, /ends in 3 days/);
  } finally { await h.close(); }
});

test("reminders passed over while the program was closed: only the latest due one, and none without a host", async () => {
  const api = { [STATUS]: () => ({ json: { state: "ACTIVE", expiresAt: "2026-12-16T08:00:00Z" } }) };
  let h = await dashboard({ api });
  try {
    await h.waitFor(() => window.__calls.some((c) => c.name === "show_notification"), undefined, "reminder");
    assert.equal((await hostCalls(h, "show_notification")).length, 1);
    assert.match((await hostCalls(h, "show_notification"))[0].body, /через 1 день/);
    assert.deepEqual(JSON.parse(await h.storage("zvpn_reminders")).sent, ["3d", "1d"]);
  } finally { await h.close(); }
  // A refused notification is not remembered as shown.
  h = await dashboard({ api, fail: { show_notification: "notification failed: Notify failed: no server" } });
  try {
    await h.waitFor(() => window.__calls.some((c) => c.name === "show_notification"), undefined, "attempt");
    await h.frames();
    assert.equal(await h.storage("zvpn_reminders"), null);
  } finally { await h.close(); }
});

test("the tray hears the state, days left and the link; its menu speaks the page's language from the start", async () => {
  for (const [lang, labels] of [["ru", ["Открыть Zelvo VPN", "Копировать ссылку подписки", "Закрыть Zelvo VPN"]],
    ["en", ["Open Zelvo VPN", "Copy subscription link", "Quit Zelvo VPN"]]]) {
    const welcome = await openPage({ storage: { zvpn_lang: lang } });
    try {
      await welcome.waitFor(() => window.__calls.some((c) => c.name === "set_tray_state"));
      const [show_label, copy_label, quit_label] = labels;
      assert.deepEqual(await hostCalls(welcome, "set_tray_state"), [{ tooltip: "Zelvo VPN", link: null, show_label, copy_label, quit_label }], lang);
    } finally { await welcome.close(); }
  }

  const h = await dashboard({
    api: { [STATUS]: () => ({ json: { state: "ACTIVE", expiresAt: "2026-12-27T10:00:00Z" } }), [CONN]: () => ({ json: { subscriptionUrl: SUB } }) },
  });
  try {
    await h.waitFor(() => window.__calls.some((c) => c.name === "set_tray_state"));
    const ru = { show_label: "Открыть Zelvo VPN", copy_label: "Копировать ссылку подписки", quit_label: "Закрыть Zelvo VPN" };
    assert.deepEqual((await hostCalls(h, "set_tray_state")).at(-1), { tooltip: "Zelvo VPN — активна, осталось 12 дней", link: null, ...ru });
    await h.click("connectBtn");
    await h.waitFor(() => window.__calls.filter((c) => c.name === "set_tray_state").at(-1).args.link !== null);
    assert.deepEqual((await hostCalls(h, "set_tray_state")).at(-1), { tooltip: "Zelvo VPN — активна, осталось 12 дней", link: SUB, ...ru });
    await h.eval(() => __zelvoTest.setLang("en"));
    assert.deepEqual((await hostCalls(h, "set_tray_state")).at(-1),
      { tooltip: "Zelvo VPN — active, 12 days left", link: SUB, show_label: "Open Zelvo VPN", copy_label: "Copy subscription link", quit_label: "Quit Zelvo VPN" });
    await h.eval(() => __zelvoTest.logout());
    const last = (await hostCalls(h, "set_tray_state")).at(-1);
    assert.equal(last.tooltip, "Zelvo VPN");
    assert.equal(last.link, null);
  } finally { await h.close(); }
});

test("Clash-family hand-off beside the others, and v2rayNG as the phone path through the QR code", async () => {
  const enc = encodeURIComponent(SUB);
  const qrSvg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29"><path d="M0 0h1v1H0z"/></svg>';
  for (const installed of [true, false]) {
    const h = await dashboard({
      clock: false, clients: { hiddify: false, v2rayn: false, v2rayng: false, clash: installed }, qrSvg,
      api: { [STATUS]: () => ({ json: { state: "ACTIVE" } }), [CONN]: () => ({ json: { subscriptionUrl: SUB } }) },
    });
    try {
      await h.click("connectBtn");
      await h.waitFor(() => document.getElementById("clashBtn").disabled === false, undefined, "connection");
      await h.click("clashBtn");
      if (installed) {
        await h.waitFor(() => window.__windows.length === 1);
        assert.deepEqual((await h.windows()).map((w) => w.url), [`clash://install-config?url=${enc}`]);
        await h.waitStatus("Ссылка передана в Clash. Подтвердите импорт в приложении.");
      } else {
        await h.waitStatus("Clash не установлен. Ссылка подписки скопирована в буфер обмена.");
        assert.deepEqual(await h.windows(), []);
        assert.deepEqual(await h.clipboard(), [SUB]);
        assert.match(await h.text("handoffText"), /^Установите Clash Verge/);
      }
      // v2rayNG opens no desktop application: the QR code to scan, with the how-to under it.
      await h.click("v2rayNGBtn");
      await h.waitFor(() => !document.getElementById("qrOverlay").hidden, undefined, "QR code");
      assert.ok((await h.windows()).every((w) => !w.url.startsWith("v2rayng:")));
      assert.match(await h.text("handoffText"), /^v2rayNG работает на Android/);
    } finally { await h.close(); }
  }
});

test("copies go through the host's clipboard, and a failed copy says so", async () => {
  for (const fails of [false, true]) {
    const h = await dashboard({
      clock: false, clipboardFails: fails,
      api: { [STATUS]: () => ({ json: { state: "ACTIVE" } }), [CONN]: () => ({ json: { subscriptionUrl: SUB } }) },
    });
    try {
      await h.click("connectBtn");
      await h.waitFor(() => document.getElementById("copyUrlBtn").disabled === false);
      await h.click("copyUrlBtn");
      await h.waitFor(() => window.__calls.some((c) => c.name === "copy_text"));
      assert.deepEqual(await hostCalls(h, "copy_text"), [{ text: SUB }]);
      if (fails) {
        await h.waitStatus("Не удалось скопировать: copy failed: the display has no clipboard");
        assert.equal((await h.status()).cls, "status-bar err");
      } else {
        assert.deepEqual(await h.clipboard(), [SUB]);
        await h.waitFor(() => document.getElementById("copyUrlBtn").textContent === "Скопировано ✓");
      }
    } finally { await h.close(); }
  }
});

test("service error codes read as a sentence in the user's language, the code beside it", async () => {
  for (const [lang, text] of [["ru", "Ошибка: Неверный ключ входа"], ["en", "Error: Invalid login key"]]) {
    const h = await openPage({ storage: { zvpn_lang: lang }, api: { "POST /api/v1/auth/login-key": () => ({ status: 400, json: { error: { code: "INVALID_LOGIN_KEY" } } }) } });
    try {
      await h.eval(() => { document.getElementById("loginKeyInput").value = "zelk_wrong"; __zelvoTest.loginWithKey(); });
      await h.waitStatus(text);
      assert.equal(await h.text("statusDetail"), "INVALID_LOGIN_KEY");
      assert.equal((await h.status()).cls, "status-bar err");
    } finally { await h.close(); }
  }
});

test("the start-at-login row names the running system; without a tray the close row says why", async () => {
  const windowsAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0";
  const cases = [
    { userAgent: undefined, ru: "Запускать при входе в систему", en: "Start at login" },
    { userAgent: windowsAgent, ru: "Запускать при старте Windows", en: "Start with Windows" },
  ];
  for (const c of cases) {
    const h = await openPage({ userAgent: c.userAgent, trayAvailable: c.userAgent !== undefined });
    try {
      await h.eval(() => __zelvoTest.openSettings());
      assert.equal(await h.text("autostartLabel"), c.ru);
      await h.waitFor(() => window.__calls.some((x) => x.name === "get_tray_available"));
      await h.frames();
      const note = await h.eval(() => ({ hidden: document.getElementById("trayNote").hidden, text: document.getElementById("trayNote").textContent }));
      if (c.userAgent === undefined) {
        assert.deepEqual(note, { hidden: false, text: "Нет области уведомлений: окно сворачивается в панель задач, а не прячется." });
      } else {
        assert.deepEqual(note, { hidden: true, text: "" });
      }
      await h.eval(() => __zelvoTest.setLang("en"));
      assert.equal(await h.text("autostartLabel"), c.en);
    } finally { await h.close(); }
  }
});

test("in English every text of the page is English, in every view", async () => {
  const h = await openPage({
    storage: { ...SESSION(), zvpn_lang: "en" },
    api: { [STATUS]: () => ({ json: { state: "ACTIVE", expiresAt: "2026-12-27T10:00:00Z" } }), [CONN]: () => ({ json: { subscriptionUrl: SUB } }) },
  });
  try {
    await h.waitFor(() => __zelvoTest.subscriptionState === "ACTIVE");
    // Every text node and label of every view, shown or not.
    const cyrillic = () => {
      const found = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.parentElement.closest("script, style")) continue;
        if (/[А-Яа-яЁё]/.test(n.nodeValue)) found.push(n.nodeValue.trim());
      }
      document.querySelectorAll("[placeholder], [aria-label], [title]").forEach((el) => {
        for (const a of ["placeholder", "aria-label", "title"]) {
          const v = el.getAttribute(a);
          if (v && /[А-Яа-яЁё]/.test(v)) found.push(v);
        }
      });
      return found;
    };
    assert.deepEqual(await h.eval(cyrillic), []);
    await h.click("connectBtn");
    await h.waitFor(() => document.getElementById("hiddifyBtn").disabled === false);
    await h.eval(() => __zelvoTest.openSettings());
    await h.frames();
    assert.deepEqual(await h.eval(cyrillic), []);
    // Back to Russian: the page's own texts return.
    await h.eval(() => __zelvoTest.setLang("ru"));
    assert.equal(await h.text("connectBtn"), "Подключить VPN");
    assert.equal(await h.text("vpnState"), "Активна ✓");
  } finally { await h.close(); }
});
