// axe-core in Chromium over every view of the page, in both themes: no violation of impact
// serious or critical (missing names, contrast below 4.5:1, and the like).
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { openPage, shutdown, SESSION } from "./lib/harness.mjs";

after(shutdown);

const require = createRequire(import.meta.url);
const AXE_SOURCE = readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");

const SUB = "https://sub.example.com/api/sub/abc?token=x";
const SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29"><rect width="29" height="29" fill="#fff"/><path fill="#000" d="M4 4h7v7h-7z"/></svg>';
const SIGNED_IN_API = {
  "GET /api/v1/vpn/status": () => ({ json: { state: "ACTIVE", expiresAt: "2031-01-01T00:00:00Z", devicesUsed: 1, deviceLimit: 3, region: "nl" } }),
  "GET /api/v1/me": () => ({ json: { displayName: "Анна", telegramId: 42 } }),
  "POST /api/v1/vpn/connection": () => ({ json: { subscriptionUrl: SUB } }),
  "GET /api/v1/referrals": () => ({ json: { link: "https://t.me/bot?start=ref_1", invitedCount: 2, confirmedPurchases: 1 } }),
  // A newer release, whatever platform is asked for: the update banner and the settings' install row are shown.
  "GET /api/v1/downloads/latest?platform=WINDOWS": () => ({ json: { version: "9.9.9", fileUrl: "https://dl.example/setup.exe" } }),
  "GET /api/v1/downloads/latest": () => ({ json: { version: "9.9.9", fileUrl: "https://dl.example/setup.exe" } }),
};

// Each view as a user reaches it: page options and the steps from the boot to it.
const VIEWS = [
  { name: "welcome", opts: {}, view: "view-idle" },
  { name: "sign-in, empty", opts: {}, view: "view-login", go: (h) => h.click("keyLoginIdleBtn") },
  {
    name: "sign-in with a code", view: "view-login",
    opts: { api: { "POST /api/v1/auth/device/start": () => ({ json: { token: "t", code: "K7Q2XZ" } }), "POST /api/v1/auth/device/poll": () => ({ json: { status: "PENDING" } }) } },
    go: async (h) => { await h.click("startBtnIdle"); await h.waitStatus("Ждём подтверждения в Telegram… (код действует 10 мин)"); },
  },
  { name: "dashboard", opts: { storage: SESSION(), api: SIGNED_IN_API }, view: "view-dashboard", go: (h) => h.waitStatus("Подписка активна. Нажмите «Подключить VPN».") },
  {
    name: "connection", opts: { storage: SESSION(), api: SIGNED_IN_API }, view: "view-connected",
    go: async (h) => {
      await h.waitStatus("Подписка активна. Нажмите «Подключить VPN».");
      await h.click("connectBtn");
      await h.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
      // The hand-off note with its download link.
      await h.click("hiddifyBtn");
      await h.waitFor(() => !document.getElementById("handoffNote").hidden);
    },
  },
  {
    name: "QR code", opts: { storage: SESSION(), api: SIGNED_IN_API, qrSvg: SVG }, view: "view-connected",
    go: async (h) => {
      await h.waitStatus("Подписка активна. Нажмите «Подключить VPN».");
      await h.click("connectBtn");
      await h.waitFor(() => document.getElementById("qrBtn").disabled === false);
      await h.click("qrBtn");
      await h.waitFor(() => !document.getElementById("qrOverlay").hidden);
    },
  },
  { name: "settings, signed out", opts: {}, view: "view-settings", go: (h) => h.click("settingsBtn") },
  {
    name: "settings, signed in, update offered", opts: { storage: SESSION(), api: SIGNED_IN_API }, view: "view-settings",
    go: async (h) => {
      await h.waitStatus("Подписка активна. Нажмите «Подключить VPN».");
      await h.click("settingsBtn");
      await h.waitFor(() => document.getElementById("refStats").textContent.startsWith("Приглашено"));
      await h.waitFor(() => getComputedStyle(document.getElementById("setInstallRow")).display !== "none");
      assert.ok(await h.shown("updateBanner"));
    },
  },
  { name: "WebView2 missing", opts: { bridge: false, noChrome: true }, view: "view-idle", overlay: true },
];

async function axeViolations(h) {
  await h.page.evaluate(AXE_SOURCE);
  return h.page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => `${v.impact} ${v.id}: ${v.nodes.map((n) => n.target.join(" ") + (n.failureSummary ? " (" + n.failureSummary.replace(/\s+/g, " ") + ")" : "")).join("; ")}`);
  });
}

test("axe-core: no serious or critical violation on any view, in the dark and the light theme", async () => {
  const problems = [];
  for (const theme of ["dark", "light"]) {
    for (const v of VIEWS) {
      const opts = { ...v.opts, storage: { ...(v.opts.storage || {}), zvpn_theme: theme } };
      const h = await openPage(opts);
      try {
        if (v.go) await v.go(h);
        assert.equal(await h.view(), v.view, `${theme} ${v.name}`);
        if (v.overlay) assert.ok(await h.shown("wv2-overlay"));
        assert.equal(await h.eval(() => document.documentElement.dataset.theme), theme);
        // Let the view's fade-in finish, so colours are measured as the user sees them.
        await h.page.waitForTimeout(400);
        for (const line of await axeViolations(h)) problems.push(`${theme} / ${v.name}: ${line}`);
      } finally { await h.close(); }
    }
  }
  assert.deepEqual(problems, []);
});

test("the accent where text meets it: unchanged in the dark theme, darker in the light theme", async () => {
  const h = await openPage({ storage: SESSION(), api: SIGNED_IN_API });
  try {
    await h.waitStatus("Подписка активна. Нажмите «Подключить VPN».");
    const look = () => h.eval(() => {
      const cs = (sel) => getComputedStyle(document.querySelector(sel));
      return {
        primary: [cs("#startBtnIdle").backgroundColor, cs("#startBtnIdle").color],
        segment: cs("#themeSeg button.active").backgroundColor,
        banner: [cs("#updateText").color, cs("#updateBtn").color],
        link: [cs("#setSiteBtn").color, cs("#hiddifyDlLink").color],
        toggleOn: cs("#trayToggle").backgroundColor,
      };
    });
    assert.deepEqual(await look(), {
      primary: ["rgb(255, 122, 26)", "rgb(26, 8, 0)"],
      segment: "rgb(255, 122, 26)",
      banner: ["rgb(255, 122, 26)", "rgb(123, 137, 175)"],
      link: ["rgb(255, 122, 26)", "rgb(255, 122, 26)"],
      toggleOn: "rgb(255, 122, 26)",
    });
    await h.eval(() => __zelvoTest.applyTheme("light"));
    assert.deepEqual(await look(), {
      primary: ["rgb(196, 79, 3)", "rgb(255, 255, 255)"],
      segment: "rgb(196, 79, 3)",
      banner: ["rgb(168, 67, 0)", "rgb(21, 32, 51)"],
      link: ["rgb(168, 67, 0)", "rgb(168, 67, 0)"],
      toggleOn: "rgb(232, 93, 4)",
    });
  } finally { await h.close(); }
});

// WCAG contrast of two "rgb(...)"/"rgba(...)" colours, the first blended over the second.
function contrast(fg, bg) {
  const parse = (c) => c.match(/[\d.]+/g).map(Number);
  const [br, bgc, bb] = parse(bg);
  const [fr, fgc, fb, fa = 1] = parse(fg);
  const mix = [fr * fa + br * (1 - fa), fgc * fa + bgc * (1 - fa), fb * fa + bb * (1 - fa)];
  const lum = (rgb) => rgb.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
    .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
  const [a, b] = [lum(mix), lum([br, bgc, bb])].sort((x, y) => y - x);
  return (a + 0.05) / (b + 0.05);
}

// The element's own background over the first opaque one behind it, as one opaque colour.
function backgroundBehind(h, selector) {
  return h.eval((sel) => {
    const layers = [];
    for (let node = document.querySelector(sel); node; node = node.parentElement) {
      const c = getComputedStyle(node).backgroundColor.match(/[\d.]+/g).map(Number);
      if ((c[3] ?? 1) > 0) layers.push(c);
      if ((c[3] ?? 1) === 1) break;
    }
    if (layers.length === 0 || (layers.at(-1)[3] ?? 1) < 1) layers.push([255, 255, 255, 1]);
    let [r, g, b] = layers.pop();
    while (layers.length) {
      const [lr, lg, lb, la = 1] = layers.pop();
      [r, g, b] = [lr * la + r * (1 - la), lg * la + g * (1 - la), lb * la + b * (1 - la)];
    }
    return `rgb(${r}, ${g}, ${b})`;
  }, selector);
}

test("odds and ends: step numbers readable in the light theme, a focus ring seen on the accent buttons, main and a top heading", async () => {
  const h = await openPage({ storage: { zvpn_theme: "light" } });
  try {
    await h.click("keyLoginIdleBtn");
    assert.equal(await h.view(), "view-login");
    const stepColour = await h.eval(() => getComputedStyle(document.querySelector(".step-num")).color);
    const stepRatio = contrast(stepColour, await backgroundBehind(h, ".step-num"));
    assert.ok(stepRatio >= 4.5, `step numbers ${stepRatio.toFixed(2)}:1`);

    await h.eval(() => __zelvoTest.applyTheme("dark"));
    await h.click("loginBackBtn");
    assert.equal(await h.view(), "view-idle");
    // Reached by the keyboard, as a keyboard user reaches it.
    for (let i = 0; i < 12 && (await h.eval(() => document.activeElement.id)) !== "startBtnIdle"; i++) await h.page.keyboard.press("Tab");
    assert.equal(await h.eval(() => document.activeElement.id), "startBtnIdle");
    const ring = await h.eval(() => {
      const cs = getComputedStyle(document.getElementById("startBtnIdle"));
      return { style: cs.outlineStyle, width: parseFloat(cs.outlineWidth), offset: parseFloat(cs.outlineOffset), colour: cs.outlineColor, button: cs.backgroundColor };
    });
    assert.equal(ring.style, "solid");
    assert.ok(ring.width >= 2 && ring.offset >= 1, JSON.stringify(ring));
    // The ring stands off the button, on the page behind it; and differs from the button itself.
    assert.ok(contrast(ring.colour, await backgroundBehind(h, "#app")) >= 3, JSON.stringify(ring));
    assert.ok(contrast(ring.colour, ring.button) >= 1.5, JSON.stringify(ring));

    const structure = await h.eval(() => ({
      main: document.querySelectorAll("main").length,
      viewsInMain: [...document.querySelectorAll(".view")].every((v) => v.closest("main")),
      h1: [...document.querySelectorAll("h1")].filter((x) => !x.closest("[inert]") && x.offsetParent !== null).map((x) => x.textContent),
    }));
    assert.deepEqual(structure, { main: 1, viewsInMain: true, h1: ["Zelvo VPN"] });
  } finally { await h.close(); }
});

test("a refused login key is told under the key field, which names it as its description; a long name shows whole where there is room", async () => {
  const h = await openPage({ api: { "POST /api/v1/auth/login-key": () => ({ status: 400, json: { error: { code: "INVALID_LOGIN_KEY" } } }) } });
  try {
    await h.click("keyLoginIdleBtn");
    await h.eval(() => { document.getElementById("loginKeyInput").value = "zelk_wrong"; document.getElementById("loginKeyBtn").click(); });
    await h.waitStatus("Ошибка: Неверный ключ входа");
    const field = await h.eval(() => {
      const input = document.getElementById("loginKeyInput");
      const ids = (input.getAttribute("aria-describedby") || "").split(/\s+/);
      const described = ids.map((id) => document.getElementById(id)).filter((n) => n && !n.hidden);
      return { described: described.map((n) => n.textContent), invalid: input.getAttribute("aria-invalid"),
        next: input.nextElementSibling.id };
    });
    assert.deepEqual(field, { described: ["Неверный ключ входа"], invalid: "true", next: "loginKeyError" });
    await h.page.type("#loginKeyInput", "x");
    assert.equal(await h.eval(() => document.getElementById("loginKeyError").hidden), true);
  } finally { await h.close(); }

  const name = "Анна-Мария Константинопольская";
  const d = await openPage({ storage: SESSION(), api: { ...SIGNED_IN_API, "GET /api/v1/me": () => ({ json: { displayName: name, telegramId: 42 } }) } });
  try {
    await d.waitFor((n) => document.getElementById("dashUser").textContent === n, name);
    await d.frames();
    for (const id of ["dashUser", "userDisplay"]) {
      const cut = await d.eval((i) => { const n = document.getElementById(i); return n.scrollWidth > n.clientWidth; }, id);
      assert.equal(cut, false, id);
    }
  } finally { await d.close(); }
});
