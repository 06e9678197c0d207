import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, deferred, SESSION, API, MIRROR } from "./lib/harness.mjs";

after(shutdown);

const call = (h, p, opts) => h.eval(([path, o]) => __zelvoTest.apiFetch(path, o).then(
  (data) => ({ data }), (e) => ({ message: e.message, status: e.status ?? null })), [p, opts]);

test("apiFetch: answers and API errors", async () => {
  const answers = {
    "/a/204": { status: 204 },
    "/a/empty": { status: 200, body: "" },
    "/a/notjson": { status: 200, body: "<html>oops</html>" },
    "/a/json": { status: 200, json: { x: 1 } },
    "/a/500": { status: 500, body: "Internal Server Error" },
    "/a/code": { status: 400, json: { error: { code: "SOME_CODE" }, message: "ignored" } },
    "/a/msg": { status: 400, json: { message: "bad input" } },
    "/a/emptycode": { status: 403, json: { error: { code: "" }, message: "" } },
    "/a/429": { status: 429, body: "" },
  };
  const api = {};
  for (const [p, a] of Object.entries(answers)) api[`GET ${p}`] = () => a;
  const h = await openPage({ api });
  try {
    const cases = [
      ["/a/204", { data: null }],
      ["/a/empty", { data: null }],
      ["/a/notjson", { data: null }],
      ["/a/json", { data: { x: 1 } }],
      ["/a/500", { message: "HTTP 500", status: 500 }],
      ["/a/code", { message: "SOME_CODE", status: 400 }],
      ["/a/msg", { message: "bad input", status: 400 }],
      ["/a/emptycode", { message: "HTTP 403", status: 403 }],
      ["/a/429", { message: "HTTP 429", status: 429 }],
    ];
    for (const [p, want] of cases) assert.deepEqual(await call(h, p), want, p);
  } finally { await h.close(); }
});

test("apiFetch: request headers, method and body", async () => {
  const h = await openPage({ api: { "GET /h": () => ({ json: {} }), "POST /h": () => ({ json: {} }) } });
  try {
    await call(h, "/h");
    await call(h, "/h", { method: "POST", body: { a: 1 }, auth: "tok", headers: { Authorization: "Basic x", "X-Extra": "1" } });
    await call(h, "/h", { headers: { "content-type": "text/plain" } });
    const [plain, full, replaced] = h.reqs("GET", "/h").concat(h.reqs("POST", "/h")).sort((a, b) => h.requests.indexOf(a) - h.requests.indexOf(b));
    assert.equal(plain.headers["content-type"], "application/json");
    assert.equal(plain.headers.authorization, undefined);
    assert.equal(plain.body, null);
    assert.equal(full.method, "POST");
    assert.deepEqual(full.body, { a: 1 });
    assert.equal(full.headers.authorization, "Bearer tok");
    assert.equal(full.headers["x-extra"], "1");
    assert.equal(replaced.headers["content-type"], "text/plain");
  } finally { await h.close(); }
});

test("authedFetch: one refresh and one repeat on 401, never a second refresh", async () => {
  const cases = [
    // [name, refresh token, /me answers in order, refresh answer, want]
    { name: "refresh then success", refresh: "r1", me: [401, 200], refreshAnswer: { status: 200, json: { tokens: { accessToken: "a2", refreshToken: "r2" } } },
      want: { data: { displayName: "N" } }, refreshes: 1, meCalls: 2, auth: ["Bearer a1", "Bearer a2"], stored: { accessToken: "a2", refreshToken: "r2" } },
    { name: "top-level tokens", refresh: "r1", me: [401, 200], refreshAnswer: { status: 200, json: { accessToken: "a3" } },
      want: { data: { displayName: "N" } }, refreshes: 1, meCalls: 2, auth: ["Bearer a1", "Bearer a3"], stored: { accessToken: "a3", refreshToken: "r1" } },
    { name: "second 401 reaches the caller", refresh: "r1", me: [401, 401], refreshAnswer: { status: 200, json: { tokens: { accessToken: "a2" } } },
      want: { message: "HTTP 401", status: 401 }, refreshes: 1, meCalls: 2 },
    { name: "failing refresh", refresh: "r1", me: [401], refreshAnswer: { status: 401, json: { error: { code: "BAD_REFRESH" } } },
      want: { message: "HTTP 401", status: 401 }, refreshes: 1, meCalls: 1, stored: { accessToken: "a1", refreshToken: "r1" } },
    { name: "empty refresh answer", refresh: "r1", me: [401], refreshAnswer: { status: 200, body: "" },
      want: { message: "HTTP 401", status: 401 }, refreshes: 1, meCalls: 1 },
    { name: "no refresh token", refresh: null, me: [401], want: { message: "HTTP 401", status: 401 }, refreshes: 0, meCalls: 1 },
    { name: "403 is not refreshed", refresh: "r1", me: [403], want: { message: "HTTP 403", status: 403 }, refreshes: 0, meCalls: 1 },
  ];
  for (const c of cases) {
    let n = 0;
    const h = await openPage({
      api: {
        "GET /api/v1/me": () => { const s = c.me[n++]; return s === 200 ? { json: { displayName: "N" } } : { status: s, body: "" }; },
        "POST /api/v1/auth/refresh": () => c.refreshAnswer,
      },
    });
    try {
      const got = await h.eval(([rt]) => {
        __zelvoTest.adoptTokens("a1", rt);
        return __zelvoTest.authedFetch("/api/v1/me").then((data) => ({ data }), (e) => ({ message: e.message, status: e.status }));
      }, [c.refresh]);
      assert.deepEqual(got, c.want, c.name);
      const refreshes = h.reqs("POST", "/api/v1/auth/refresh");
      assert.equal(refreshes.length, c.refreshes, c.name);
      if (c.refreshes) {
        assert.deepEqual(refreshes[0].body, { refreshToken: "r1" });
        assert.equal(refreshes[0].headers.authorization, undefined);
      }
      const me = h.reqs("GET", "/api/v1/me");
      assert.equal(me.length, c.meCalls, c.name);
      if (c.auth) assert.deepEqual(me.map((r) => r.headers.authorization), c.auth);
      if (c.stored) assert.deepEqual(JSON.parse(await h.storage("zvpn_v2_session")), c.stored, c.name);
    } finally { await h.close(); }
  }
});

test("friendlyError: the table, codes before statuses", async () => {
  const h = await openPage({});
  try {
    const cases = [
      [{ message: "SUBSCRIPTION_NOT_ACTIVE", status: 403 }, "Нет активной подписки"],
      [{ message: "x PROVISIONING_IN_PROGRESS y" }, "Подписка активируется, попробуйте позже"],
      [{ message: "DEVICE_LOGIN_EXPIRED", status: 401 }, "Код истёк — начните заново"],
      [{ message: "DEVICE_LOGIN_ALREADY_USED" }, "Код уже использован"],
      [{ message: "Failed to fetch" }, `Нет соединения с сервером (проверьте API_BASE_URL=${API} и CORS)`],
      [{ message: "NetworkError when attempting to fetch resource." }, `Нет соединения с сервером (проверьте API_BASE_URL=${API} и CORS)`],
      [{ message: "java.net.UnknownHostException: x" }, `Нет соединения с сервером (проверьте API_BASE_URL=${API} и CORS)`],
      [{ message: "Load failed" }, `Нет соединения с сервером (проверьте API_BASE_URL=${API} и CORS)`],
      [{ message: "HTTP 401", status: 401 }, "Сессия истекла, войдите снова"],
      [{ message: "HTTP 403", status: 403 }, "Нет доступа"],
      [{ message: "HTTP 429", status: 429 }, "Слишком много запросов — подождите"],
      [{ message: "HTTP 500", status: 500 }, "HTTP 500"],
      [{ message: "OTHER_CODE", status: 400 }, "OTHER_CODE"],
      [{ message: "Нет токена" }, "Нет токена"],
      [{}, "Неизвестная ошибка"],
      [null, "Неизвестная ошибка"],
      ["a bare string", "Неизвестная ошибка"],
    ];
    const got = await h.eval((cs) => cs.map(([e]) => __zelvoTest.friendlyError(e)), cases);
    assert.deepEqual(got, cases.map((c) => c[1]));
  } finally { await h.close(); }
});

const UNREACHABLE = "Сервис не отвечает. Если он заблокирован в вашей сети, включите прокси в настройках («Подключение к сервису») и нажмите «Повторить».";

test("a request no origin answers fails as ServiceUnreachableError with the sentence to read", async () => {
  const h = await openPage({ api: { "GET /gone": () => "abort" } });
  try {
    const got = await h.eval(() => __zelvoTest.apiFetch("/gone").then(() => null,
      (e) => ({ name: e.name, unreachable: e instanceof __zelvoTest.ServiceUnreachableError, origins: e.origins, text: __zelvoTest.friendlyError(e) })));
    assert.deepEqual(got, { name: "ServiceUnreachableError", unreachable: true, origins: [API, MIRROR], text: UNREACHABLE });
    assert.equal(await h.eval(() => { __zelvoTest.setLang("en"); return __zelvoTest.friendlyError(new __zelvoTest.ServiceUnreachableError([])); }),
      "The service does not answer. If it is blocked on your network, turn on a proxy in the settings (\"Connection to the service\") and press \"Retry\".");
  } finally { await h.close(); }
});

test("failover: only silence moves a call to the next origin; the answering origin is remembered and tried first", async () => {
  const cases = [
    { name: "refused first origin", first: "abort", answer: { json: { x: 1 } }, want: { data: { x: 1 } }, asked: [API, MIRROR], remembered: MIRROR },
    { name: "500 is the service's answer", answer: { status: 500, body: "" }, want: { message: "HTTP 500", status: 500 }, asked: [API], remembered: API },
    { name: "503 with a code", answer: { status: 503, json: { error: { code: "UNAVAILABLE" } } }, want: { message: "UNAVAILABLE", status: 503 }, asked: [API], remembered: API },
    { name: "404 is an answer", answer: { status: 404, body: "" }, want: { message: "HTTP 404", status: 404 }, asked: [API], remembered: API },
    { name: "401 on the mirror reaches the caller", first: "abort", answer: { status: 401, body: "" }, want: { message: "HTTP 401", status: 401 }, asked: [API, MIRROR], remembered: MIRROR },
  ];
  for (const c of cases) {
    const origins = {};
    const h = await openPage({ api: { "POST /f": () => c.answer }, origins });
    // The page started on the first origin; from now on it may fail.
    if (c.first) origins[API] = c.first;
    try {
      const got = await call(h, "/f", { method: "POST", body: { a: 1 }, auth: "tok" });
      assert.deepEqual(got, c.want, c.name);
      const asked = h.requests.filter((r) => r.path === "/f");
      assert.deepEqual(asked.map((r) => r.origin), c.asked, c.name);
      // The session's token and the body travel unchanged to whichever origin is asked.
      for (const r of asked) {
        assert.equal(r.headers.authorization, "Bearer tok", c.name);
        assert.deepEqual(r.body, { a: 1 }, c.name);
      }
      assert.equal(await h.storage("zvpn_api_origin"), c.remembered, c.name);
      // The next call goes to the remembered origin first.
      const again = h.requests.length;
      await call(h, "/f", { method: "POST" });
      assert.equal(h.requests.slice(again).find((r) => r.path === "/f").origin, c.remembered, c.name);
    } finally { await h.close(); }
  }
});

test("an origin silent past the connect deadline is left for the next; all silent is told within 10 s", async () => {
  const origins = { [API]: "hang" };
  const h = await openPage({ clock: true, api: { "GET /s": () => ({ json: { ok: 1 } }) }, origins });
  try {
    const start = () => h.eval(() => { window.__got = null; __zelvoTest.apiFetch("/s").then((d) => { window.__got = d; }, (e) => { window.__got = e.name; }); });
    await start();
    await h.waitRequests("GET", "/s", 1);
    await h.page.clock.runFor(3900);
    assert.deepEqual(h.reqs("GET", "/s").map((r) => r.origin), [API]);
    await h.page.clock.runFor(200);
    await h.waitRequests("GET", "/s", 2);
    await h.waitFor(() => window.__got !== null);
    assert.deepEqual(await h.value("window.__got"), { ok: 1 });
    assert.deepEqual(h.reqs("GET", "/s").map((r) => r.origin), [API, MIRROR]);

    // Both silent: the call gives up after the two deadlines, inside 10 s.
    origins[MIRROR] = "hang";
    await start();
    await h.waitRequests("GET", "/s", 3);
    await h.page.clock.runFor(4100);
    await h.waitRequests("GET", "/s", 4);
    await h.page.clock.runFor(3800);
    assert.equal(await h.value("window.__got"), null);
    await h.page.clock.runFor(200);
    await h.waitFor(() => window.__got !== null);
    assert.equal(await h.value("window.__got"), "ServiceUnreachableError");
    assert.deepEqual(h.reqs("GET", "/s").slice(2).map((r) => r.origin), [MIRROR, API]);
  } finally { await h.close(); }
});

test("start-up: a remembered origin that fails sends a health check to every origin at once, the first answer wins", async () => {
  const cases = [
    { name: "remembered mirror down", remembered: MIRROR, down: { [MIRROR]: "abort" }, after: API, probed: true },
    { name: "remembered mirror answers", remembered: MIRROR, down: {}, after: MIRROR, probed: false },
    { name: "an origin no longer the service's is forgotten", remembered: "https://old.example.com", down: {}, after: API, probed: false },
  ];
  for (const c of cases) {
    const h = await openPage({ storage: { zvpn_api_origin: c.remembered }, origins: c.down,
      api: { "GET /s": () => ({ json: { ok: 1 } }) } });
    try {
      assert.deepEqual(await call(h, "/s"), { data: { ok: 1 } }, c.name);
      assert.equal(await h.storage("zvpn_api_origin"), c.after, c.name);
      // The call went to the remembered origin first, and then only to the winner of the health checks.
      assert.deepEqual(h.reqs("GET", "/s").map((r) => r.origin), c.probed ? [c.remembered, c.after] : [c.after], c.name);
      const elsewhere = h.requests.filter((r) => r.origin !== c.after && r.path !== "/api/v1/health/live");
      assert.ok(elsewhere.every((r) => r.origin === c.remembered), c.name);
      const health = [...new Set(h.reqs("GET", "/api/v1/health/live").map((r) => r.origin))].sort();
      assert.deepEqual(health, c.probed ? [API, MIRROR].sort() : [], c.name);
    } finally { await h.close(); }
  }
});

test("a refresh answer that arrives after sign-out does not bring the session back", async () => {
  const late = deferred();
  const h = await openPage({
    storage: SESSION("a1", "r1"),
    api: {
      "GET /api/v1/vpn/status": () => ({ status: 401, body: "" }),
      "GET /api/v1/me": () => ({ status: 401, body: "" }),
      "POST /api/v1/auth/refresh": () => late.promise,
    },
  });
  try {
    await h.waitRequests("POST", "/api/v1/auth/refresh", 1);
    await h.click("logoutBtn");
    late.resolve({ json: { tokens: { accessToken: "a2", refreshToken: "r2" } } });
    await h.idle();
    assert.equal(await h.storage("zvpn_v2_session"), null);
    assert.deepEqual(await h.eval(() => [__zelvoTest.accessToken, __zelvoTest.refreshToken]), [null, null]);
    assert.equal(h.reqs("GET", "/api/v1/vpn/status").length, 1);
  } finally { await h.close(); }
});

test("a service request no origin answers is given up after both deadlines: the unreachable sentence, and a retry works", async () => {
  const noConnection = UNREACHABLE;
  const cases = [
    { name: "connect", storage: SESSION(), route: "POST /api/v1/vpn/connection", ready: "Подписка активна. Нажмите «Подключить VPN».",
      press: "connectBtn", waiting: "Получаем ссылку подключения…", after: 20000, failed: "Ошибка подключения: " + noConnection, again: "connectBtn",
      answer: { json: { subscriptionUrl: "https://sub.example.com/s" } }, done: "Ссылка получена. Используйте одну из кнопок для импорта." },
    { name: "status", storage: SESSION(), route: "GET /api/v1/vpn/status", ready: "Подписка активна. Нажмите «Подключить VPN».",
      // The status from the start is kept and shown dated while the request goes on.
      press: "refreshStatusBtn", waiting: "Обновляем статус…", after: 7000, again: "refreshStatusBtn",
      failed: "Сервис не отвечает. Показаны данные на 11:00; пробуем снова автоматически.", cls: "status-bar warn",
      answer: { json: { state: "ACTIVE" } }, done: "Подписка активна. Нажмите «Подключить VPN»." },
    { name: "code", storage: {}, route: "POST /api/v1/auth/device/start", ready: "Добро пожаловать. Войдите через Telegram.",
      press: "startBtnIdle", waiting: "Создаём код входа…", after: 7000, failed: "Ошибка: " + noConnection, again: "startBtn2",
      answer: { json: { token: "t", code: "ABC123" } }, done: "Ждём подтверждения в Telegram… (код действует 10 мин)" },
  ];
  for (const c of cases) {
    let hang = false;
    const h = await openPage({
      clock: true, storage: c.storage,
      api: {
        "GET /api/v1/vpn/status": () => (hang && c.route === "GET /api/v1/vpn/status" ? "hang" : { json: { state: "ACTIVE" } }),
        [c.route]: () => (hang ? "hang" : c.answer),
        "POST /api/v1/auth/device/poll": () => ({ json: { status: "PENDING" } }),
      },
    });
    try {
      await h.waitStatus(c.ready);
      hang = true;
      const [method, p] = c.route.split(" ");
      const before = h.reqs(method, p).length;
      await h.click(c.press);
      await h.waitRequests(method, p, before + 1);
      await h.page.clock.runFor(4000);
      await h.waitRequests(method, p, before + 2);
      // The status is said to be away from 7 s on; the others wait for both deadlines.
      const quietUntil = Math.min(7900, c.after - 100);
      await h.page.clock.runFor(quietUntil - 4000);
      assert.equal((await h.status()).text, c.waiting, c.name);
      await h.page.clock.runFor(8000 - quietUntil);
      await h.waitStatus(c.failed);
      assert.equal((await h.status()).cls, c.cls ?? "status-bar err", c.name);
      assert.equal(await h.disabled(c.again), false, c.name);
      hang = false;
      await h.click(c.again);
      await h.waitStatus(c.done);
    } finally { await h.close(); }
  }
});

test("the time limit leaves a caller's own cancellation as it was", async () => {
  const h = await openPage({ api: { "GET /slow": () => "hang" } });
  try {
    const got = await h.eval(() => {
      const ctrl = new AbortController();
      const p = __zelvoTest.apiFetch("/slow", { signal: ctrl.signal }).then(() => "answered", (e) => [e.name, e instanceof __zelvoTest.RequestTimeoutError]);
      ctrl.abort();
      return p;
    });
    assert.deepEqual(got, ["AbortError", false]);
  } finally { await h.close(); }
});

test("no origin answers: «Повторить» beside the status line asks every origin, and the signed-in page loads its status again", async () => {
  const origins = { [API]: "abort", [MIRROR]: "abort" };
  const h = await openPage({ storage: SESSION(), origins, api: { "GET /api/v1/vpn/status": () => ({ json: { state: "ACTIVE" } }) } });
  try {
    await h.waitStatus("Не удалось загрузить статус: " + UNREACHABLE);
    assert.equal(await h.shown("statusRetryBtn"), true);
    assert.equal(await h.text("statusRetryBtn"), "Повторить");
    // Still nothing: the sentence again, the button stays.
    await h.click("statusRetryBtn");
    await h.waitStatus(UNREACHABLE);
    assert.equal(await h.shown("statusRetryBtn"), true);
    // The mirror answers again: the health checks find it, the status loads there.
    delete origins[MIRROR];
    const before = h.reqs("GET", "/api/v1/vpn/status").length;
    await h.click("statusRetryBtn");
    await h.waitStatus("Подписка активна. Нажмите «Подключить VPN».");
    assert.equal(await h.shown("statusRetryBtn"), false);
    assert.equal(h.reqs("GET", "/api/v1/vpn/status").at(-1).origin, MIRROR);
    assert.ok(h.reqs("GET", "/api/v1/vpn/status").length > before);
    assert.equal(await h.storage("zvpn_api_origin"), MIRROR);
  } finally { await h.close(); }
});

test("the settings row names the origin in use and its health time, or that it does not answer", async () => {
  const cases = [
    { name: "mirror in use", origins: { [API]: "abort" }, origin: MIRROR, health: /^\d+ ms$/ },
    { name: "nothing answers", origins: { [API]: "abort", [MIRROR]: "abort" }, origin: API, health: /^не отвечает$/ },
  ];
  for (const c of cases) {
    const origins = {};
    const h = await openPage({ origins });
    try {
      if (c.origin === MIRROR) await h.eval(() => __zelvoTest.apiFetch("/api/v1/health/live"));
      Object.assign(origins, c.origins);
      if (c.origin === MIRROR) await h.eval(() => __zelvoTest.apiFetch("/api/v1/health/live"));
      await h.eval(() => __zelvoTest.openSettings());
      await h.waitFor((re) => new RegExp(re).test(document.getElementById("setServiceHealth").textContent), c.health.source);
      assert.equal(await h.text("setServiceOrigin"), c.origin.replace("https://", ""), c.name);
    } finally { await h.close(); }
  }
});

test("the signed origin list: fetched after a status load at most once a day and handed to the host; its origins join the list", async () => {
  const h = await openPage({
    storage: SESSION(),
    api: {
      "GET /api/v1/vpn/status": () => ({ json: { state: "ACTIVE" } }),
      "GET /api/v1/origins": () => ({ json: { statement: "zelvo-vpn-origins 1\n…", signature: "c2ln" } }),
    },
    answers: { get_service_origins: { origins: ["https://kept.example"] }, accept_service_origins: { origins: ["https://new.example"] } },
  });
  try {
    await h.waitRequests("GET", "/api/v1/origins", 1);
    await h.waitFor(() => __zelvoTest.serviceOrigins().includes("https://new.example"));
    const handed = (await h.calls()).filter((c) => c.name === "accept_service_origins");
    assert.deepEqual(handed.map((c) => c.args), [{ statement: "zelvo-vpn-origins 1\n…", signature: "c2ln" }]);
    assert.deepEqual(await h.eval(() => __zelvoTest.serviceOrigins()), [API, MIRROR, "https://new.example"]);
    // Another status load the same day asks for no list.
    await h.click("refreshStatusBtn");
    await h.waitStatus("Подписка активна. Нажмите «Подключить VPN».");
    await h.idle();
    assert.equal(h.reqs("GET", "/api/v1/origins").length, 1);
  } finally { await h.close(); }

  // A day later it asks again; a refused list leaves the kept origins as they were.
  const h2 = await openPage({
    storage: { ...SESSION(), zvpn_origins_checked: String(Date.now() - 25 * 3600 * 1000) },
    api: {
      "GET /api/v1/vpn/status": () => ({ json: { state: "ACTIVE" } }),
      "GET /api/v1/origins": () => ({ json: { statement: "x", signature: "y" } }),
    },
    answers: { get_service_origins: { origins: ["https://kept.example"] } },
    fail: { accept_service_origins: { code: "origins_refused", error: "origins refused: the signature does not match the statement" } },
  });
  try {
    await h2.waitRequests("GET", "/api/v1/origins", 1);
    await h2.waitFor(() => window.__calls.some((c) => c.name === "accept_service_origins"));
    await h2.idle();
    assert.deepEqual(await h2.eval(() => __zelvoTest.serviceOrigins()), [API, MIRROR, "https://kept.example"]);
  } finally { await h2.close(); }
});
