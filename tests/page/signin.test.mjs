import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, deferred, SESSION, API, MIRROR } from "./lib/harness.mjs";

after(shutdown);

const START = "POST /api/v1/auth/device/start";
const POLL = "POST /api/v1/auth/device/poll";
const KEY = "POST /api/v1/auth/login-key";
const WAITING = "Ждём подтверждения в Telegram… (код действует 10 мин)";
const ACTIVE = "Подписка активна. Нажмите «Подключить VPN».";
const status = { "GET /api/v1/vpn/status": () => ({ json: { state: "ACTIVE", expiresAt: "2027-01-31T12:00:00Z", devicesUsed: 1, deviceLimit: 3, region: "nl" } }) };
const consumed = (user = { displayName: "Ann", telegramId: 42 }) =>
  ({ json: { status: "CONSUMED", tokens: { accessToken: "acc-new", refreshToken: "ref-new" }, user } });
const pending = () => ({ json: { status: "PENDING" } });

async function requestCode(h, code = "ABC123") {
  await h.click("startBtnIdle");
  await h.waitStatus(WAITING);
  assert.equal(await h.text("codeDisplay"), code);
}

// Advances the fake clock by one polling period (2.5 s unless given), waits for that poll to go out
// and for its answer to be taken (the next check set, or the code done with). Polls are counted at
// the first origin: a poll nothing answers is tried on the mirror as well.
async function tick(h, nth, ms = 2500) {
  await h.page.clock.runFor(ms);
  const end = Date.now() + 5000;
  while (h.reqs("POST", "/api/v1/auth/device/poll").filter((r) => r.origin === API).length < nth) {
    if (Date.now() > end) throw new Error(`timed out waiting for poll ${nth}`);
    await new Promise((r) => setTimeout(r, 20));
  }
  await settled(h);
}

function settled(h) {
  return h.waitFor(() => __zelvoTest.pollTimer !== null || __zelvoTest.accessToken !== null || __zelvoTest.codeExpiresAt === 0,
    undefined, "the poll's answer taken");
}

test("boot: welcome without a usable session record", async () => {
  const cases = [
    {},
    { zvpn_v2_session: "{not json" },
    { zvpn_v2_session: JSON.stringify({ refreshToken: "r" }) },
    { zvpn_v2_session: JSON.stringify({ accessToken: "", refreshToken: "r" }) },
    { zvpn_v2_session: "null" },
  ];
  for (const storage of cases) {
    const h = await openPage({ storage });
    try {
      assert.deepEqual(await h.status(), { text: "Добро пожаловать. Войдите через Telegram.", cls: "status-bar", spinners: 0 });
      assert.equal(await h.view(), "view-idle");
      assert.equal(h.requests.filter((r) => r.path.startsWith("/api/v1/me") || r.path.startsWith("/api/v1/vpn")).length, 0);
      if (storage.zvpn_v2_session) assert.equal(await h.storage("zvpn_v2_session"), storage.zvpn_v2_session);
    } finally { await h.close(); }
  }
});

test("boot with a stored session: dashboard, profile and status loaded side by side", async () => {
  const me = deferred();
  const h = await openPage({ storage: SESSION(), api: { ...status, "GET /api/v1/me": () => me.promise } });
  try {
    await h.waitStatus(ACTIVE); // the status load does not wait for the profile
    assert.equal(await h.view(), "view-dashboard");
    assert.equal(await h.shown("logoutBtn"), true);
    assert.equal(await h.shown("userDisplay"), false);
    me.resolve({ json: { displayName: "", telegramId: 777 } });
    await h.waitFor(() => document.getElementById("userDisplay").textContent === "TG 777");
    assert.equal(await h.shown("userDisplay"), true);
    assert.equal(await h.text("dashUser"), "—");
    assert.equal(await h.text("dashTgId"), "777");
    assert.equal(h.reqs("GET", "/api/v1/me")[0].headers.authorization, "Bearer acc-1");
    assert.equal(h.reqs("GET", "/api/v1/vpn/status")[0].headers.authorization, "Bearer acc-1");
  } finally { await h.close(); }
});

test("a session the service refuses, renewal included: back to the welcome view with the reason, tokens gone", async () => {
  const refused = { status: 401, body: "" };
  const cases = [
    { name: "access token only", record: { accessToken: "old", refreshToken: null }, refresh: null, refreshes: 0 },
    { name: "refresh token refused", record: { accessToken: "old", refreshToken: "r-old" }, refresh: () => refused, refreshes: 1 },
    { name: "refresh token unknown", record: { accessToken: "old", refreshToken: "r-old" }, refresh: () => ({ status: 400, json: { error: { code: "INVALID_REFRESH_TOKEN" } } }), refreshes: 1 },
  ];
  for (const c of cases) {
    const api = { "GET /api/v1/vpn/status": () => refused, "GET /api/v1/me": () => refused };
    if (c.refresh) api["POST /api/v1/auth/refresh"] = c.refresh;
    const h = await openPage({ storage: { zvpn_v2_session: JSON.stringify(c.record) }, api });
    try {
      await h.waitStatus("Сессия истекла, войдите снова");
      assert.equal((await h.status()).cls, "status-bar warn", c.name);
      assert.equal(await h.view(), "view-idle", c.name);
      assert.equal(await h.storage("zvpn_v2_session"), null, c.name);
      assert.deepEqual(await h.eval(() => [__zelvoTest.accessToken, __zelvoTest.refreshToken]), [null, null], c.name);
      assert.equal(await h.shown("logoutBtn"), false, c.name);
      assert.ok(h.reqs("POST", "/api/v1/auth/refresh").length >= c.refreshes, c.name);
      // The service already refused the tokens: no logout request is sent with them.
      assert.equal(h.reqs("POST", "/api/v1/auth/logout").length, 0, c.name);
      // The welcome view works on: a key sign-in goes through.
      assert.equal(await h.disabled("startBtnIdle"), false);
    } finally { await h.close(); }
  }
});

test("a refresh that gets no answer or a server error keeps the session: the status failure only", async () => {
  for (const refresh of ["abort", { status: 503, body: "" }]) {
    const h = await openPage({
      storage: SESSION("old", "r-old"),
      api: { "GET /api/v1/vpn/status": () => ({ status: 401, body: "" }), "GET /api/v1/me": () => ({ status: 401, body: "" }), "POST /api/v1/auth/refresh": () => refresh },
    });
    try {
      await h.waitStatus("Не удалось загрузить статус: Сессия истекла, войдите снова");
      assert.equal((await h.status()).cls, "status-bar err");
      assert.equal(await h.view(), "view-dashboard");
      assert.deepEqual(JSON.parse(await h.storage("zvpn_v2_session")), { accessToken: "old", refreshToken: "r-old" });
      assert.equal(await h.shown("logoutBtn"), true);
    } finally { await h.close(); }
  }
});

test("a session refused while the user works: the connection request ends it too", async () => {
  let statusAnswer = { json: { state: "ACTIVE" } };
  const h = await openPage({
    storage: SESSION(),
    api: {
      "GET /api/v1/vpn/status": () => statusAnswer,
      "POST /api/v1/vpn/connection": () => ({ status: 401, body: "" }),
      "POST /api/v1/auth/refresh": () => ({ status: 401, body: "" }),
    },
  });
  try {
    await h.waitStatus(ACTIVE);
    await h.click("connectBtn");
    await h.waitStatus("Сессия истекла, войдите снова");
    assert.equal(await h.view(), "view-idle");
    assert.equal(await h.storage("zvpn_v2_session"), null);
    assert.equal(h.reqs("POST", "/api/v1/auth/refresh").length, 1);
  } finally { await h.close(); }
});

test("the sign-in view has a way back: «← Назад» and Escape return to the welcome view", async () => {
  for (const how of ["button", "Escape"]) {
    const h = await openPage({ clock: true, api: { [START]: () => ({ json: { token: "t", code: "ABC123" } }), [POLL]: pending } });
    try {
      await requestCode(h);
      await tick(h, 1);
      if (how === "button") await h.click("loginBackBtn");
      else await h.page.keyboard.press("Escape");
      assert.equal(await h.view(), "view-idle", how);
      assert.equal((await h.status()).text, "Добро пожаловать. Войдите через Telegram.", how);
      // Automatic polling of the abandoned code stops.
      await h.page.clock.runFor(10000);
      await h.idle();
      assert.equal(h.reqs("POST", "/api/v1/auth/device/poll").length, 1, how);
      // And the way in still works.
      await h.click("keyLoginIdleBtn");
      assert.equal(await h.view(), "view-login", how);
    } finally { await h.close(); }
  }
});

test("code sign-in registers the build's platform and the computer's name the host gives", async () => {
  const cases = [
    { answers: { get_platform: "LINUX", get_computer_name: "thinkpad" }, body: { platform: "LINUX", deviceName: "Linux Launcher · thinkpad" } },
    { answers: { get_platform: "WINDOWS", get_computer_name: "DESKTOP-42" }, body: { platform: "WINDOWS", deviceName: "Windows Launcher · DESKTOP-42" } },
    // Line breaks and runs of spaces in a host name make one line; an empty name leaves the launcher's.
    { answers: { get_platform: "LINUX", get_computer_name: "  my\n  box\t" }, body: { platform: "LINUX", deviceName: "Linux Launcher · my box" } },
    { answers: { get_platform: "LINUX", get_computer_name: "" }, body: { platform: "LINUX", deviceName: "Linux Launcher" } },
    // A platform this page does not know, and a host without the name command: the product's default.
    { answers: { get_platform: "PLAN9" }, body: { platform: "WINDOWS", deviceName: "Windows Launcher" } },
  ];
  for (const c of cases) {
    const h = await openPage({ answers: c.answers, api: { ...status, [START]: () => ({ json: { token: "dev-tok", code: "ABC123" } }), [POLL]: pending } });
    try {
      await h.click("startBtnIdle");
      await h.waitStatus(WAITING);
      assert.deepEqual(h.reqs("POST", "/api/v1/auth/device/start")[0].body, c.body, JSON.stringify(c.answers));
    } finally {
      await h.close();
    }
  }
});

test("code sign-in: code shown, polled every 2.5 s, confirmed into the dashboard", async () => {
  let polls = 0;
  const h = await openPage({
    clock: true,
    api: { ...status, [START]: () => ({ json: { token: "dev-tok", code: "ABC123" } }), [POLL]: () => (++polls < 3 ? pending() : consumed()) },
  });
  try {
    await h.click("startBtnIdle");
    await h.waitStatus(WAITING);
    assert.equal((await h.status()).cls, "status-bar warn");
    assert.equal((await h.status()).spinners, 0);
    assert.equal(await h.view(), "view-login");
    assert.deepEqual(h.reqs("POST", "/api/v1/auth/device/start")[0].body, { platform: "WINDOWS", deviceName: "Windows Launcher" });
    assert.equal(await h.eval(() => document.getElementById("codeDisplay").className), "code-display");
    assert.equal(await h.text("copyHint"), "Нажмите код для копирования");
    assert.equal(await h.disabled("pollBtn"), false);
    assert.equal(await h.disabled("startBtn2"), false);
    assert.equal(await h.shown("deeplinkRow"), true);
    // The frame step above may or may not have run after the timer started: 2400 + 50 stays
    // short of 2500 either way, and 100 more reaches it either way.
    await h.page.clock.runFor(2400);
    assert.equal(h.reqs("POST", "/api/v1/auth/device/poll").length, 0);
    await h.page.clock.runFor(100);
    await h.waitRequests("POST", "/api/v1/auth/device/poll", 1);
    await settled(h);
    assert.deepEqual(h.reqs("POST", "/api/v1/auth/device/poll")[0].body, { token: "dev-tok" });
    assert.equal(h.reqs("POST", "/api/v1/auth/device/poll")[0].headers.authorization, undefined);
    await tick(h, 2);
    await tick(h, 3);
    await h.waitStatus(ACTIVE);
    assert.equal(await h.view(), "view-dashboard");
    assert.deepEqual(JSON.parse(await h.storage("zvpn_v2_session")), { accessToken: "acc-new", refreshToken: "ref-new" });
    assert.equal(await h.text("userDisplay"), "Ann");
    assert.equal(await h.text("dashUser"), "Ann");
    assert.equal(await h.text("dashTgId"), "42");
    assert.equal(await h.shown("logoutBtn"), true);
    assert.equal(await h.shown("deeplinkRow"), false);
    assert.equal(h.reqs("GET", "/api/v1/vpn/status")[0].headers.authorization, "Bearer acc-new");
    await h.page.clock.runFor(10000);
    await h.idle();
    assert.equal(h.reqs("POST", "/api/v1/auth/device/poll").length, 3);
  } finally { await h.close(); }
});

test("the code is checked for its whole lifetime: every 2.5 s for a minute, then every 5 s; confirmed after 80 s it signs in", async () => {
  let confirmed = false;
  const h = await openPage({
    clock: true,
    api: {
      ...status,
      [START]: () => ({ json: { token: "t", code: "C0DE" } }),
      // "CONSUMED" without an access token counts as unconfirmed.
      [POLL]: (r, all) => (confirmed ? consumed() : all.length % 2 ? pending() : { json: { status: "CONSUMED", tokens: {} } }),
    },
  });
  try {
    await requestCode(h, "C0DE");
    await settled(h);
    for (let i = 1; i <= 24; i++) await tick(h, i);
    // A minute has passed: the next check comes 5 s later, not 2.5 s.
    await h.page.clock.runFor(2500);
    await h.idle();
    assert.equal(h.reqs("POST", "/api/v1/auth/device/poll").length, 24);
    await tick(h, 25);
    await tick(h, 26, 5000);
    await tick(h, 27, 5000);
    assert.equal((await h.status()).text, WAITING);
    confirmed = true;
    await h.page.clock.runFor(5000);
    await h.waitStatus(ACTIVE);
    assert.equal(h.reqs("POST", "/api/v1/auth/device/poll").length, 28);
    assert.equal(await h.view(), "view-dashboard");
  } finally { await h.close(); }
});

test("the window shown again or focused checks the code at once; at its end the code is said to have expired, and a new one is offered", async () => {
  let starts = 0;
  const h = await openPage({
    clock: true,
    api: { [START]: () => ({ json: { token: `t${++starts}`, code: `C${starts}`, expiresIn: 30 } }), [POLL]: pending },
  });
  try {
    await requestCode(h, "C1");
    await settled(h);
    await h.eval(() => document.dispatchEvent(new Event("visibilitychange")));
    await h.waitRequests("POST", "/api/v1/auth/device/poll", 1);
    await settled(h);
    await h.eval(() => window.dispatchEvent(new Event("focus")));
    await h.waitRequests("POST", "/api/v1/auth/device/poll", 2);
    await settled(h);
    for (let i = 0; i < 20 && (await h.status()).text === WAITING; i++) {
      await h.page.clock.runFor(2500);
      await h.idle();
    }
    await h.waitStatus("Код истёк. Нажмите «Войти» для нового кода.");
    assert.equal(await h.eval(() => document.getElementById("codeDisplay").className), "code-display expired");
    const polls = h.reqs("POST", "/api/v1/auth/device/poll").length;
    await h.page.clock.runFor(60000);
    await h.eval(() => window.dispatchEvent(new Event("focus")));
    await h.idle();
    assert.equal(h.reqs("POST", "/api/v1/auth/device/poll").length, polls);
    await h.click("startBtn2");
    await h.waitFor(() => document.getElementById("codeDisplay").textContent === "C2");
    assert.equal(starts, 2);
  } finally { await h.close(); }
});

test("back on the welcome view and in again: a still-valid code is shown again and checked at once, not replaced", async () => {
  let starts = 0;
  let confirmed = false;
  const h = await openPage({
    clock: true,
    api: { ...status, [START]: () => ({ json: { token: `t${++starts}`, code: `C${starts}` } }), [POLL]: () => (confirmed ? consumed() : pending()) },
  });
  try {
    await requestCode(h, "C1");
    await settled(h);
    await h.click("loginBackBtn");
    await h.page.clock.runFor(120000);
    assert.equal(h.reqs("POST", "/api/v1/auth/device/poll").length, 0);
    confirmed = true; // confirmed in the bot meanwhile
    await h.click("startBtnIdle");
    await h.waitStatus(ACTIVE);
    assert.equal(starts, 1);
    assert.deepEqual(h.reqs("POST", "/api/v1/auth/device/poll").map((r) => r.body.token), ["t1"]);
  } finally { await h.close(); }
});

test("an unreachable service while polling: no message, and checking goes on", async () => {
  let n = 0;
  const h = await openPage({
    clock: true,
    // Five polls that reach neither origin (each is tried on both).
    api: { [START]: () => ({ json: { token: "t", code: "X" } }), [POLL]: (r) => {
      if (n >= 5) return pending();
      if (r.origin === MIRROR) n++;
      return "abort";
    } },
  });
  try {
    await requestCode(h, "X");
    await settled(h);
    for (let i = 1; i <= 8; i++) await tick(h, i);
    assert.equal((await h.status()).text, WAITING);
    assert.notEqual(await h.value(() => __zelvoTest.pollTimer), null);
  } finally { await h.close(); }
});

test("an expired code stops polling with its warning", async () => {
  const h = await openPage({
    clock: true,
    api: { [START]: () => ({ json: { token: "t", code: "X" } }), [POLL]: () => ({ status: 410, json: { error: { code: "DEVICE_LOGIN_EXPIRED" } } }) },
  });
  try {
    await requestCode(h, "X");
    await tick(h, 1);
    await h.waitStatus("Код истёк. Нажмите «Войти» для нового кода.");
    assert.equal((await h.status()).cls, "status-bar warn");
    await h.page.clock.runFor(10000);
    await h.idle();
    assert.equal(h.reqs("POST", "/api/v1/auth/device/poll").length, 1);
  } finally { await h.close(); }
});

test("manual check: a failure shows its text, the button comes back, polls left untouched", async () => {
  const h = await openPage({
    clock: true,
    api: { [START]: () => ({ json: { token: "t", code: "X" } }), [POLL]: () => ({ status: 429, body: "" }) },
  });
  try {
    await requestCode(h, "X");
    await h.click("pollBtn");
    assert.equal(await h.disabled("pollBtn"), true);
    await h.waitStatus("Ошибка проверки: Слишком много запросов — подождите");
    assert.equal((await h.status()).cls, "status-bar err");
    assert.equal(await h.disabled("pollBtn"), false);
    assert.notEqual(await h.value(() => __zelvoTest.pollTimer), null);
  } finally { await h.close(); }
});

test("a failed code request: error status, no polling", async () => {
  const h = await openPage({ clock: true, api: { [START]: () => ({ status: 500, body: "" }) } });
  try {
    await h.click("startBtnIdle");
    await h.waitStatus("Ошибка: HTTP 500");
    assert.equal(await h.view(), "view-login");
    assert.equal(await h.value(() => __zelvoTest.pollTimer), null);
    assert.equal(await h.text("codeDisplay"), "——————");
    assert.equal(await h.disabled("startBtn2"), false);
  } finally { await h.close(); }
});

test("login key: nested or top-level tokens sign in; no token or a service error does not", async () => {
  const cases = [
    { name: "nested", answer: { json: { tokens: { accessToken: "ka", refreshToken: "kr" }, user: { displayName: "Key User", telegramId: 5 } } },
      stored: { accessToken: "ka", refreshToken: "kr" }, status: "Подписка активна. Нажмите «Подключить VPN»." },
    { name: "top-level", answer: { json: { accessToken: "ka2", refreshToken: "kr2" } },
      stored: { accessToken: "ka2", refreshToken: "kr2" }, status: "Подписка активна. Нажмите «Подключить VPN»." },
    { name: "access only", answer: { json: { accessToken: "ka3" } }, stored: { accessToken: "ka3", refreshToken: null }, status: ACTIVE },
    { name: "no token", answer: { json: { user: { displayName: "x" } } }, stored: null, status: "Ошибка: Нет токена" },
    { name: "rejected key", answer: { status: 400, json: { error: { code: "INVALID_LOGIN_KEY" } } }, stored: null, status: "Ошибка: Неверный ключ входа" },
    { name: "forbidden", answer: { status: 403, body: "" }, stored: null, status: "Ошибка: Нет доступа" },
  ];
  for (const c of cases) {
    const h = await openPage({ storage: SESSION("old-a", "old-r"), api: { ...status, [KEY]: () => c.answer } });
    try {
      await h.waitStatus(ACTIVE);
      await h.click("keyLoginIdleBtn");
      assert.equal(await h.view(), "view-login");
      assert.equal(await h.value(() => document.activeElement.id), "loginKeyInput");
      await h.page.fill("#loginKeyInput", "  zelk_abc \n");
      await h.page.press("#loginKeyInput", "Enter");
      await h.waitStatus(c.status);
      assert.deepEqual(h.reqs("POST", "/api/v1/auth/login-key")[0].body, { key: "zelk_abc" }, c.name);
      assert.equal(h.reqs("POST", "/api/v1/auth/login-key")[0].headers.authorization, undefined);
      const stored = await h.storage("zvpn_v2_session");
      assert.deepEqual(stored === null ? null : JSON.parse(stored), c.stored, c.name);
      // A key that signed in is cleared; a refused one stays for correcting.
      assert.equal(await h.eval(() => document.getElementById("loginKeyInput").value), c.stored ? "" : "  zelk_abc \n".replace("\n", ""), c.name);
      if (!c.stored) assert.equal(await h.value(() => __zelvoTest.accessToken), null);
      else assert.equal(await h.view(), "view-dashboard");
    } finally { await h.close(); }
  }
});

test("login key of white space only: a warning; the running poll and the stored session stay", async () => {
  const h = await openPage({ clock: true, storage: SESSION(), api: { ...status, [START]: () => ({ json: { token: "t", code: "X" } }), [POLL]: pending } });
  try {
    await h.waitStatus(ACTIVE);
    await h.eval(() => { document.getElementById("loginKeyInput").value = "   "; document.getElementById("loginKeyBtn").click(); });
    assert.deepEqual(await h.status(), { text: "Вставьте ключ входа (zelk_…)", cls: "status-bar warn", spinners: 0 });
    assert.ok(await h.storage("zvpn_v2_session"));
    await requestCode(h, "X");
    await h.eval(() => { document.getElementById("loginKeyInput").value = " "; document.getElementById("loginKeyBtn").click(); });
    await tick(h, 1);
    assert.equal(h.reqs("POST", "/api/v1/auth/login-key").length, 0);
  } finally { await h.close(); }
});

test("logout: request only with both tokens, full local reset", async () => {
  for (const refresh of ["ref-1", null]) {
    const h = await openPage({ storage: { zvpn_v2_session: JSON.stringify({ accessToken: "acc-1", refreshToken: refresh }) }, api: { ...status, "POST /api/v1/auth/logout": () => ({ status: 500 }) } });
    try {
      await h.waitStatus(ACTIVE);
      await h.click("logoutBtn");
      assert.deepEqual(await h.status(), { text: "Вы вышли. Нажмите «Войти» для нового сеанса.", cls: "status-bar", spinners: 0 });
      assert.equal(await h.view(), "view-idle");
      assert.equal(await h.storage("zvpn_v2_session"), null);
      assert.deepEqual(await h.eval(() => [__zelvoTest.accessToken, __zelvoTest.refreshToken, __zelvoTest.deviceToken, __zelvoTest.loginCode, __zelvoTest.subscriptionUrl, __zelvoTest.accountName, __zelvoTest.accountTgId, __zelvoTest.accountExpiry]),
        [null, null, null, null, null, "—", "—", "—"]);
      for (const id of ["logoutBtn", "userDisplay", "setLogoutBtn"]) assert.equal(await h.shown(id), false, id);
      for (const id of ["copyUrlBtn", "hiddifyBtn", "v2rayNBtn", "v2rayNGBtn", "pollBtn"]) assert.equal(await h.disabled(id), true, id);
      assert.deepEqual(await h.eval(() => [document.getElementById("urlBox").className, document.getElementById("codeDisplay").className]),
        ["url-box placeholder", "code-display placeholder"]);
      assert.equal(await h.text("copyHint"), "Нажмите «Войти» — появится код");
      await h.idle();
      const sent = h.reqs("POST", "/api/v1/auth/logout");
      if (refresh) {
        assert.equal(sent.length, 1);
        assert.deepEqual(sent[0].body, { refreshToken: "ref-1" });
        assert.equal(sent[0].headers.authorization, "Bearer acc-1");
      } else {
        assert.equal(sent.length, 0);
      }
    } finally { await h.close(); }
  }
});

test("a poll answer that arrives after its code was given up never signs the user in", async () => {
  const giveUps = [
    { name: "sign-out", act: (h) => h.click("logoutBtn"), after: "Вы вышли. Нажмите «Войти» для нового сеанса." },
    { name: "new code", act: (h) => h.click("startBtn2"), after: WAITING },
    { name: "key sign-in", act: async (h) => { await h.eval(() => { document.getElementById("loginKeyInput").value = "zelk_k"; document.getElementById("loginKeyBtn").click(); }); }, after: "Ошибка: Сервис не принял запрос" },
  ];
  for (const g of giveUps) {
    const late = deferred();
    let polls = 0;
    let starts = 0;
    const h = await openPage({
      clock: true,
      api: {
        ...status,
        [START]: () => ({ json: { token: `t${++starts}`, code: `CODE${starts}` } }),
        [POLL]: () => (++polls === 1 ? late.promise : pending()),
        [KEY]: () => ({ status: 400, json: { error: { code: "BAD_KEY" } } }),
      },
    });
    try {
      await requestCode(h, "CODE1");
      await h.page.clock.runFor(2500);
      await h.waitRequests("POST", "/api/v1/auth/device/poll", 1);
      await g.act(h);
      await h.waitStatus(g.after);
      late.resolve(consumed());
      await h.idle();
      assert.equal((await h.status()).text, g.after, g.name);
      assert.equal(await h.storage("zvpn_v2_session"), null, g.name);
      assert.equal(await h.value(() => __zelvoTest.accessToken), null, g.name);
      assert.equal(await h.shown("logoutBtn"), false, g.name);
      assert.equal(h.reqs("GET", "/api/v1/vpn/status").length, 0, g.name);
      if (g.name === "new code") {
        await tick(h, 2);
        assert.deepEqual(h.reqs("POST", "/api/v1/auth/device/poll")[1].body, { token: "t2" });
      }
    } finally { await h.close(); }
  }
});

test("a new code while polling stops the old timer first", async () => {
  let starts = 0;
  const h = await openPage({ clock: true, api: { [START]: () => ({ json: { token: `t${++starts}`, code: `C${starts}` } }), [POLL]: pending } });
  try {
    await requestCode(h, "C1");
    await tick(h, 1);
    await h.click("startBtn2");
    await h.waitFor(() => document.getElementById("codeDisplay").textContent === "C2");
    await h.page.clock.runFor(2500);
    await h.waitRequests("POST", "/api/v1/auth/device/poll", 2);
    await h.idle();
    assert.deepEqual(h.reqs("POST", "/api/v1/auth/device/poll").map((r) => r.body.token), ["t1", "t2"]);
  } finally { await h.close(); }
});

test("copying the code and opening the bot", async () => {
  const h = await openPage({ clock: true, api: { [START]: () => ({ json: { token: "t", code: "Q7 W&X" } }), [POLL]: pending } });
  try {
    await h.click("openTelegramBtn");
    await h.click("codeDisplay");
    assert.deepEqual(await h.clipboard(), []);
    assert.equal(await h.text("copyHint"), "Нажмите «Войти» — появится код");
    await requestCode(h, "Q7 W&X");
    await h.click("openTelegramBtn");
    await h.click("setBotBtn");
    assert.deepEqual(await h.opened(), ["https://t.me/rorivadu_dov", "https://t.me/rorivadu_dov?start=login_Q7 W&X", "https://t.me/rorivadu_dov"]);
    await h.click("codeDisplay");
    await h.waitFor(() => document.getElementById("copyHint").textContent === "Код скопирован ✓");
    assert.deepEqual(await h.clipboard(), ["Q7 W&X"]);
    await h.page.clock.runFor(1700);
    assert.equal(await h.text("copyHint"), "Код скопирован ✓");
    await h.page.clock.runFor(100);
    assert.equal(await h.text("copyHint"), "Нажмите код для копирования");
  } finally { await h.close(); }
  const h2 = await openPage({ clipboardFails: true, api: { [START]: () => ({ json: { token: "t", code: "Z" } }), [POLL]: pending } });
  try {
    await requestCode(h2, "Z");
    await h2.click("codeDisplay");
    await h2.waitFor(() => document.getElementById("copyHint").textContent === "Код скопирован ✓");
  } finally { await h2.close(); }
});

test("service texts are shown as text, never as markup", async () => {
  const evil = "<img src=x id=injected onerror=\"document.title='pwned'\">";
  const h = await openPage({
    api: {
      [START]: () => ({ json: { token: "t", code: evil } }),
      [KEY]: () => ({ json: { accessToken: "a", user: { displayName: evil, telegramId: "<b>1</b>" } } }),
      "GET /api/v1/vpn/status": () => ({ json: { state: evil, region: "<i>x</i>" } }),
    },
  });
  try {
    await requestCode(h, evil);
    await h.eval(() => { document.getElementById("loginKeyInput").value = "zelk_k"; document.getElementById("loginKeyBtn").click(); });
    await h.waitStatus("Статус подписки: " + evil);
    assert.equal(await h.text("userDisplay"), evil);
    assert.equal(await h.text("vpnState"), evil);
    assert.equal(await h.text("dashTgId"), "<b>1</b>");
    assert.equal(await h.text("vpnRegion"), "<I>X</I>");
    assert.equal(await h.value(() => document.getElementById("injected")), null);
    assert.equal(await h.value(() => document.querySelectorAll("img:not(#qrImage)").length), 2);
    assert.equal(await h.value(() => document.title), "Zelvo VPN");
  } finally { await h.close(); }
});

test("a key sign-in answer that arrives after sign-out does not sign in", async () => {
  const late = deferred();
  const h = await openPage({ storage: SESSION(), api: { ...status, [KEY]: () => late.promise } });
  try {
    await h.waitStatus(ACTIVE);
    await h.eval(() => { document.getElementById("loginKeyInput").value = "zelk_k"; document.getElementById("loginKeyBtn").click(); });
    await h.waitRequests("POST", "/api/v1/auth/login-key", 1);
    await h.click("logoutBtn");
    late.resolve({ json: { accessToken: "late-a", refreshToken: "late-r", user: { displayName: "Late" } } });
    await h.idle();
    assert.equal((await h.status()).text, "Вы вышли. Нажмите «Войти» для нового сеанса.");
    assert.equal(await h.storage("zvpn_v2_session"), null);
    assert.equal(await h.value(() => __zelvoTest.accessToken), null);
    assert.equal(await h.view(), "view-idle");
  } finally { await h.close(); }
});

test("the login key field is empty after a key sign-in, after sign-out and on «Сменить аккаунт»", async () => {
  const h = await openPage({ api: { ...status, [KEY]: () => ({ json: { tokens: { accessToken: "ka", refreshToken: "kr" } } }),
    [START]: () => ({ json: { token: "t", code: "ABC123" } }), [POLL]: pending, "POST /api/v1/auth/logout": () => ({ json: {} }) } });
  const field = () => h.eval(() => document.getElementById("loginKeyInput").value);
  try {
    await h.click("keyLoginIdleBtn");
    await h.page.fill("#loginKeyInput", "zelk_secret");
    await h.page.press("#loginKeyInput", "Enter");
    await h.waitStatus(ACTIVE);
    assert.equal(await field(), "");
    await h.click("switchAccountBtn");
    await h.waitStatus(WAITING);
    assert.equal(await h.view(), "view-login");
    assert.equal(await field(), "");
    // Typed but not sent, then signed out: the field does not keep it for the next user.
    await h.page.fill("#loginKeyInput", "zelk_half");
    await h.eval(() => __zelvoTest.logout());
    assert.equal(await field(), "");
    await h.click("keyLoginIdleBtn");
    assert.equal(await h.view(), "view-login");
    await h.page.keyboard.type("zelk_new");
    assert.equal(await field(), "zelk_new", "typing starts from an empty field");
  } finally { await h.close(); }
});
