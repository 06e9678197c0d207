import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, deferred, SESSION, API } from "./lib/harness.mjs";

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

test("a request that gets no answer fails as the service being unreachable", async () => {
  const h = await openPage({ api: { "GET /gone": () => "abort" } });
  try {
    const got = await h.eval(() => __zelvoTest.apiFetch("/gone").catch((e) => ({ name: e.name, text: __zelvoTest.friendlyError(e) })));
    assert.deepEqual(got, { name: "ServiceUnreachableError",
      text: `Нет соединения с сервером (проверьте API_BASE_URL=${API} и CORS)` });
  } finally { await h.close(); }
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

test("a service request without an answer: told after 20 s (connect) or 7 s (status, code), and a retry works", async () => {
  const noConnection = `Нет соединения с сервером (проверьте API_BASE_URL=${API} и CORS)`;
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
      await h.page.clock.runFor(c.after - 1000);
      assert.equal((await h.status()).text, c.waiting, c.name);
      await h.page.clock.runFor(1000);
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
