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
