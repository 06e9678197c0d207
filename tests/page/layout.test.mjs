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
    await h.eval(() => applyTheme("light"));
    const light = await look();
    assert.deepEqual([light.live, light.danger, light.knob], [dark.live, dark.danger, dark.knob]);
    assert.equal(light.toggleOn, "rgb(232, 93, 4)");
    assert.equal(light.bg, "rgb(244, 246, 251)");
    await h.click("switchAccountBtn");
    await h.waitFor(() => document.getElementById("codeDisplay").textContent === "K7Q2M9");
    const code = await h.eval(() => [getComputedStyle(document.getElementById("codeDisplay"), "::after").animationName, getComputedStyle(document.getElementById("codeDisplay")).fontSize]);
    assert.deepEqual(code, ["shimmer", "38px"]);
  } finally { await h.close(); }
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
