// The service away: what a signed-in user keeps (the last status, the name and the subscription
// link, dated), how soon the page says so, and how it comes back by itself.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, SESSION, API } from "./lib/harness.mjs";

after(shutdown);

const STATUS = "GET /api/v1/vpn/status";
const ME = "GET /api/v1/me";
const CONN = "POST /api/v1/vpn/connection";
const NOW = new Date("2026-12-15T10:00:00Z"); // 11:00 in Berlin, the pages' time zone
const SUB = "https://sub.example.com/api/sub/abc?token=x";
const ACTIVE = "Подписка активна. Нажмите «Подключить VPN».";
const AWAY = "Сервис не отвечает. Показаны данные на 11:00; пробуем снова автоматически.";
const UNREACHABLE = "Сервис не отвечает. Если он заблокирован в вашей сети, включите прокси в настройках («Подключение к сервису») и нажмите «Повторить».";

// A service that answers, or not: "hang" (no answer at all) or "abort" (refused).
function service() {
  const s = { down: null, state: "ACTIVE", user: { displayName: "Ann", telegramId: 42 } };
  const answer = (json) => () => (s.down ? s.down : { json: json() });
  s.api = {
    [STATUS]: answer(() => ({ state: s.state, expiresAt: "2027-01-31T12:00:00Z", devicesUsed: 1, deviceLimit: 3, region: "nl" })),
    [ME]: answer(() => s.user),
    [CONN]: answer(() => ({ subscriptionUrl: SUB })),
  };
  return s;
}

// What a first run with the service up leaves in storage: the session, the link, the status.
async function rememberedRun() {
  const s = service();
  const h = await openPage({ clock: true, clockTime: NOW, storage: SESSION(), api: s.api });
  try {
    await h.waitStatus(ACTIVE);
    await h.waitFor(() => document.getElementById("dashUser").textContent === "Ann");
    await h.click("connectBtn");
    await h.waitFor(() => __zelvoTest.subscriptionUrl !== null);
    const stored = await h.eval(() => Object.fromEntries(Object.entries(localStorage)));
    assert.equal(JSON.parse(stored.zvpn_v2_session).subscriptionUrl, SUB);
    return stored;
  } finally { await h.close(); }
}

const dashboardRows = (h) => h.eval(() => Object.fromEntries(["vpnState", "vpnExpiry", "vpnDevices", "vpnRegion", "dashUser", "dashTgId", "statusAsOf"]
  .map((id) => [id, document.getElementById(id).hidden ? null : document.getElementById(id).textContent])));

test("service away: the remembered status, name and link shown dated within 8 s; back by itself with everything refreshed", async () => {
  const stored = await rememberedRun();
  const s = service();
  s.down = "hang";
  const h = await openPage({ clock: true, clockTime: new Date(NOW.getTime() + 3 * 3600_000), storage: stored, api: s.api });
  try {
    const remembered = { vpnState: "Активна ✓", vpnExpiry: "31.01.2027", vpnDevices: "1 / 3", vpnRegion: "NL", dashUser: "Ann", dashTgId: "42",
      statusAsOf: "по данным на 11:00" };
    assert.deepEqual(await dashboardRows(h), remembered);
    await h.page.clock.runFor(7500);
    await h.waitStatus(AWAY);
    assert.equal((await h.status()).cls, "status-bar warn");

    // The link kept with the session still reaches a VPN client.
    s.down = "abort";
    await h.click("connectBtn");
    await h.waitStatus("Сервис не отвечает — показана сохранённая ссылка подписки.");
    assert.equal(await h.view(), "view-connected");
    await h.click("copyUrlBtn");
    await h.waitFor(() => window.__clipboard.length > 0);
    assert.deepEqual(await h.clipboard(), [SUB]);
    await h.click("backToDashBtn");

    // The hanging status request runs out; the page looks again 5 s later, by itself.
    s.down = null;
    s.state = "EXPIRED";
    s.user = { displayName: "Ann Berg", telegramId: 43 };
    await h.page.clock.runFor(13000);
    await h.idle();
    await h.page.clock.runFor(5000);
    await h.waitStatus("Подписка закончилась. Продлите её, чтобы подключиться.");
    await h.waitFor(() => document.getElementById("dashUser").textContent === "Ann Berg");
    assert.deepEqual(await dashboardRows(h), { ...remembered, vpnState: "Истекла", dashUser: "Ann Berg", dashTgId: "43", statusAsOf: null });
    assert.equal(await h.text("userDisplay"), "Ann Berg");

    // Away again, then the network comes back: the page asks at once, the clock standing still.
    s.down = "abort";
    await h.click("refreshStatusBtn");
    await h.waitFor(() => document.getElementById("statusText").textContent.startsWith("Сервис не отвечает. Показаны данные на 14:00"));
    s.down = null;
    s.state = "ACTIVE";
    s.user = { displayName: "Ann", telegramId: 43 };
    await h.eval(() => window.dispatchEvent(new Event("online")));
    await h.waitStatus(ACTIVE);
    await h.waitFor(() => document.getElementById("dashUser").textContent === "Ann");
    // Only the refused requests' own console lines.
    assert.deepEqual(h.errors.filter((e) => !e.startsWith("Failed to load resource")), []);
  } finally { await h.close(); }
});

test("service away with nothing remembered: said within 8 s, and asked again with a growing pause", async () => {
  const s = service();
  s.down = "hang";
  const h = await openPage({ clock: true, clockTime: NOW, storage: SESSION(), api: s.api });
  try {
    await h.page.clock.runFor(7500);
    await h.waitStatus(`Не удалось загрузить статус: ${UNREACHABLE}`);
    assert.equal(await h.text("vpnState"), "—");
    s.down = "abort";
    // A look asks the preferred origin and, with no answer there, the other: requests are counted.
    const looks = () => h.reqs("GET", "/api/v1/vpn/status").length;
    await h.page.clock.runFor(12600);
    await h.idle();
    // Looks come by themselves, each after a pause no shorter than the one before.
    const seen = [];
    let last = looks();
    for (let t = 1; t <= 90 && seen.length < 3; t++) {
      await h.page.clock.runFor(1000);
      await h.idle();
      if (looks() > last) {
        seen.push(t);
        last = looks();
      }
    }
    assert.equal(seen.length, 3, "three looks within 90 s: " + seen);
    assert.ok(seen[2] - seen[1] >= seen[1] - seen[0], "pauses do not shrink: " + seen);
    // Window shown again: at once.
    await h.idle();
    const before = looks();
    await h.eval(() => document.dispatchEvent(new Event("visibilitychange")));
    await h.waitRequests("GET", "/api/v1/vpn/status", before + 1);
  } finally { await h.close(); }
});

test("a new user with the service silent: the code request is given up within 8 s with the reason", async () => {
  const h = await openPage({ clock: true, clockTime: NOW, api: { "POST /api/v1/auth/device/start": () => "hang" } });
  try {
    await h.click("startBtnIdle");
    await h.waitStatus("Создаём код входа…");
    await h.page.clock.runFor(7500);
    await h.waitStatus(`Ошибка: ${UNREACHABLE}`);
    assert.equal(await h.disabled("startBtn2"), false);
  } finally { await h.close(); }
});
