import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, sleep, SESSION } from "./lib/harness.mjs";

after(shutdown);

const API = {
  "GET /api/v1/vpn/status": () => ({ json: { state: "ACTIVE", expiresAt: "2027-03-01T12:00:00Z", devicesUsed: 1, deviceLimit: 3, region: "nl" } }),
  "GET /api/v1/me": () => ({ json: { displayName: "Анна Петрова", telegramId: 123456789 } }),
  "POST /api/v1/vpn/connection": () => ({ json: { subscriptionUrl: "https://sub.zelvovpn.com:8443/api/sub/6f1c2a?token=x" } }),
  "GET /api/v1/referrals": () => ({ json: { link: "https://t.me/rorivadu_dov?start=ref_6f1c2a", invitedCount: 3, confirmedPurchases: 1 } }),
  "GET /api/v1/downloads/latest?platform=WINDOWS": () => ({ json: { version: "5.1.0", fileUrl: "https://dl.example/setup.exe" } }),
  "POST /api/v1/auth/device/start": () => ({ json: { token: "t", code: "K7Q2M9" } }),
  "POST /api/v1/auth/device/poll": () => ({ json: { status: "PENDING" } }),
};

const columns = (h, sel) => h.eval((s) => getComputedStyle(document.querySelector(s)).gridTemplateColumns.split(" "), sel);

test("two columns above 560 px, one at 560 px and below", async () => {
  for (const [width, n] of [[561, 2], [560, 1], [540, 1], [900, 2]]) {
    const h = await openPage({ viewport: { width, height: 480 } });
    try {
      for (const sel of [".login-wrap", ".dash-grid"]) {
        const cols = await columns(h, sel);
        assert.equal(cols.length, n, `${sel} at ${width}`);
        if (n === 2) assert.equal(cols[0], cols[1], `${sel} at ${width}`);
      }
    } finally { await h.close(); }
  }
});

test("component states: disabled buttons, code box, live connect button, fixed colours in both themes", async () => {
  const h = await openPage({ storage: SESSION(), api: API });
  try {
    await h.waitFor(() => document.getElementById("connectBtn").classList.contains("is-live"));
    const look = () => h.eval(() => {
      document.getAnimations().forEach((a) => { if (a instanceof CSSTransition) a.finish(); });
      const cs = (id, pseudo) => getComputedStyle(document.getElementById(id), pseudo);
      return {
        disabled: [cs("pollBtn").opacity, cs("pollBtn").cursor],
        codeShimmer: cs("codeDisplay", "::after").display,
        codeFont: cs("codeDisplay").fontSize,
        live: [cs("connectBtn").backgroundImage, cs("connectBtn").color],
        danger: cs("logoutBtn").color,
        knob: cs("trayToggle", "::after").backgroundColor,
        toggleOn: cs("trayToggle").backgroundColor,
        bg: getComputedStyle(document.body).backgroundColor,
      };
    });
    const dark = await look();
    assert.deepEqual(dark.disabled, ["0.45", "not-allowed"]);
    assert.equal(dark.codeShimmer, "none");
    assert.equal(dark.codeFont, "22px");
    assert.deepEqual(dark.live, ["linear-gradient(135deg, rgb(34, 197, 94), rgb(22, 163, 74))", "rgb(4, 20, 10)"]);
    assert.equal(dark.danger, "rgb(252, 165, 165)");
    assert.equal(dark.knob, "rgb(255, 255, 255)");
    assert.equal(dark.toggleOn, "rgb(255, 122, 26)");
    await h.eval(() => __zelvoTest.applyTheme("light"));
    const light = await look();
    assert.deepEqual([light.live, light.knob], [dark.live, dark.knob]);
    assert.equal(light.danger, "rgb(153, 27, 27)", "the light theme has its own readable danger text");
    assert.equal(light.toggleOn, "rgb(232, 93, 4)");
    assert.equal(light.bg, "rgb(244, 246, 251)");
    await h.click("switchAccountBtn");
    await h.waitFor(() => document.getElementById("codeDisplay").textContent === "K7Q2M9");
    const code = await h.eval(() => [getComputedStyle(document.getElementById("codeDisplay"), "::after").animationName, getComputedStyle(document.getElementById("codeDisplay")).fontSize]);
    assert.deepEqual(code, ["shimmer", "38px"]);
  } finally { await h.close(); }
});

// Runs in the page: the measured colour and contrast of each tone text, danger button and code.
function measureTones() {
  const settle = () => document.getAnimations().forEach((a) => { if (a instanceof CSSTransition) a.finish(); });
  const out = {};
  for (const tone of ["ok", "warn", "err", "neutral"]) {
    __zelvoTest.setStatus("Проверка контраста", tone);
    settle();
    out[tone] = [getComputedStyle(document.getElementById("statusText")).color, contrastOf(document.getElementById("statusText"))];
  }
  for (const id of ["logoutBtn", "setLogoutBtn"]) {
    const el = document.getElementById(id);
    const was = el.style.display;
    el.style.display = "";
    out[id] = [getComputedStyle(el).color, contrastOf(el)];
    el.style.display = was;
  }
  const code = document.querySelector(".step-item code");
  out.code = [getComputedStyle(code).color, contrastOf(code)];
  return out;

  // WCAG contrast of an element's text on what is painted behind it: the background colours of
  // the element and its ancestors, composited from the page up.
  function contrastOf(el) {
  const rgba = (c) => {
    const p = c.match(/rgba?\(([^)]*)\)/)[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  };
  const over = ([r, g, b, a], base) => [r * a + base[0] * (1 - a), g * a + base[1] * (1 - a), b * a + base[2] * (1 - a)];
  const chain = [];
  for (let e = el; e; e = e.parentElement) chain.unshift(rgba(getComputedStyle(e).backgroundColor));
  let bg = [255, 255, 255];
  for (const layer of chain) bg = over(layer, bg);
  const fg = over(rgba(getComputedStyle(el).color), bg);
  const lum = (c) => {
    const [r, g, b] = c.map((v) => { const s = v / 255; return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4; });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [hi, lo] = [lum(fg), lum(bg)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}
}

test("tone texts, danger buttons and inline code reach 4.5:1 in the light theme; the dark theme keeps its colours", async () => {
  const h = await openPage({ storage: { ...SESSION(), zvpn_theme: "light" }, api: API });
  try {
    await h.waitFor(() => document.getElementById("connectBtn").classList.contains("is-live"));
    const measure = () => h.eval(measureTones);
    const light = await measure();
    for (const [what, [, ratio]] of Object.entries(light)) assert.ok(ratio >= 4.5, `light ${what}: ${ratio.toFixed(2)}:1`);
    await h.eval(() => __zelvoTest.applyTheme("dark"));
    const dark = await measure();
    assert.deepEqual(Object.fromEntries(Object.entries(dark).map(([k, [c]]) => [k, c])), {
      ok: "rgb(167, 243, 201)", warn: "rgb(253, 230, 138)", err: "rgb(252, 165, 165)", neutral: "rgb(123, 137, 175)",
      logoutBtn: "rgb(252, 165, 165)", setLogoutBtn: "rgb(252, 165, 165)", code: "rgb(165, 180, 252)",
    });
    for (const [what, [, ratio]] of Object.entries(dark)) assert.ok(ratio >= 4.5, `dark ${what}: ${ratio.toFixed(2)}:1`);
  } finally { await h.close(); }
});

// Every tone of the status line, the danger buttons and inline code in both themes, kept as
// artefacts for looking at.
test("screenshots of the tones in both themes", async () => {
  for (const theme of ["light", "dark"]) {
    const h = await openPage({ viewport: { width: 900, height: 680 }, storage: { ...SESSION(), zvpn_theme: theme }, api: API });
    try {
      await h.waitFor(() => document.getElementById("connectBtn").classList.contains("is-live"));
      for (const [tone, text] of [["ok", "Подписка активна. Нажмите «Подключить VPN»."], ["warn", "Нет активной подписки. Оформите через Telegram-бот."],
        ["err", "Ошибка подключения: Нет соединения с сервером"], ["neutral", "Вы вышли. Нажмите «Войти» для нового сеанса."], ["load", "Получаем ссылку подключения…"]]) {
        await h.eval(([tn, tx]) => __zelvoTest.setStatus(tx, tn), [tone, text]);
        await sleep(350);
        await h.screenshot(`tone-${tone}-${theme}`);
      }
      await h.eval(() => { __zelvoTest.showView("view-login"); __zelvoTest.setStatus("Код ещё не подтверждён. Отправьте /login КОД боту.", "warn"); });
      await h.frames();
      await sleep(400);
      await h.screenshot(`tone-code-${theme}`);
      await h.click("settingsBtn");
      await h.frames();
      await h.eval(() => { document.getElementById("view-settings").scrollTop = 1e6; __zelvoTest.setStatus("Автозапуск: RegCreateKeyEx failed: 5", "err"); });
      await sleep(400);
      await h.screenshot(`tone-danger-${theme}`);
    } finally { await h.close(); }
  }
});

// Screenshots of every view in both themes at the default and the minimum window size,
// kept as artefacts for looking at, not compared.
test("screenshots of every view", async () => {
  for (const [w, hgt] of [[900, 680], [540, 480]]) {
    for (const theme of ["dark", "light"]) {
      const tag = `${theme}-${w}x${hgt}`;
      const settle = async (h) => { await h.frames(); await sleep(400); };
      const h = await openPage({ viewport: { width: w, height: hgt }, storage: { zvpn_theme: theme }, api: API });
      try {
        await settle(h);
        await h.screenshot(`idle-${tag}`);
        await h.click("startBtnIdle");
        await h.waitFor(() => document.getElementById("codeDisplay").textContent === "K7Q2M9");
        await settle(h);
        await h.screenshot(`login-${tag}`);
        await h.eval(() => { document.getElementById("loginKeyInput").value = "zelk_demo"; });
        await h.page.route("**/api/v1/auth/login-key", (r) => r.fulfill({ status: 200, headers: { "Access-Control-Allow-Origin": "*", "Content-Type": "application/json" }, body: JSON.stringify({ tokens: { accessToken: "a", refreshToken: "r" }, user: { displayName: "Анна Петрова", telegramId: 123456789 } }) }));
        await h.click("loginKeyBtn");
        await h.waitFor(() => document.getElementById("connectBtn").classList.contains("is-live") && document.getElementById("vpnPing").textContent.endsWith("ms"));
        await settle(h);
        await h.screenshot(`dashboard-${tag}`);
        await h.click("connectBtn");
        await h.waitFor(() => document.getElementById("urlBox").className === "url-box");
        await settle(h);
        await h.screenshot(`connected-${tag}`);
        await h.click("settingsBtn");
        await h.waitFor(() => document.getElementById("refStats").textContent.startsWith("Приглашено"));
        await settle(h);
        await h.screenshot(`settings-${tag}`);
        await h.eval(() => { document.getElementById("view-settings").scrollTop = 1e6; });
        await sleep(100);
        await h.screenshot(`settings-bottom-${tag}`);
      } finally { await h.close(); }
      const o = await openPage({ viewport: { width: w, height: hgt }, storage: { zvpn_theme: theme }, bridge: false, noChrome: true });
      try {
        await o.screenshot(`overlay-${tag}`);
      } finally { await o.close(); }
    }
  }
});
