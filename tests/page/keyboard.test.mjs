import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, SESSION } from "./lib/harness.mjs";

after(shutdown);

const API = {
  "GET /api/v1/vpn/status": () => ({ json: { state: "ACTIVE" } }),
  "POST /api/v1/vpn/connection": () => ({ json: { subscriptionUrl: "https://sub.example.com/s/abc" } }),
};

// Every element that Tab reaches, in order, until the focus comes round again.
async function tabOrder(h) {
  const seen = [];
  for (let i = 0; i < 60; i++) {
    await h.page.keyboard.press("Tab");
    const at = await h.eval(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      const view = el.closest(".view");
      return { id: el.id || el.textContent.trim(), view: view ? view.id : null, viewActive: view ? view.classList.contains("active") : null };
    });
    if (at && seen.length && at.id === seen[0].id) break;
    if (at) seen.push(at);
  }
  return seen;
}

// Names of the nodes the browser's accessibility tree exposes (ignored nodes left out).
async function accessibleNames(h) {
  const cdp = await h.context.newCDPSession(h.page);
  const { nodes } = await cdp.send("Accessibility.getFullAXTree");
  await cdp.detach();
  return new Set(nodes.filter((n) => !n.ignored && n.name && n.name.value).map((n) => n.name.value));
}

test("views that are not shown are out of the focus order and the accessibility tree", async () => {
  const cases = [
    { name: "welcome", opts: {}, view: "view-idle", present: "Войти через Telegram", absent: ["Открыть Telegram", "Подключить VPN", "← К статусу", "Скопировать мою ссылку"] },
    { name: "dashboard", opts: { storage: SESSION(), api: API }, view: "view-dashboard", present: "Подключить VPN", absent: ["Войти через Telegram", "Открыть Telegram", "← К статусу", "Скопировать мою ссылку"] },
  ];
  for (const c of cases) {
    const h = await openPage(c.opts);
    try {
      assert.equal(await h.view(), c.view);
      const order = await tabOrder(h);
      assert.ok(order.some((x) => x.view === c.view), `${c.name}: the shown view is reachable`);
      assert.deepEqual(order.filter((x) => x.view !== null && x.view !== c.view), [], `${c.name}: hidden controls in the tab order`);
      const names = await accessibleNames(h);
      assert.ok(names.has(c.present), `${c.name}: ${c.present}`);
      for (const n of c.absent) assert.ok(!names.has(n), `${c.name}: "${n}" is exposed`);
      assert.deepEqual(await h.eval(() => [...document.querySelectorAll(".view")].filter((v) => !v.inert).map((v) => v.id)), [c.view]);
    } finally { await h.close(); }
  }
});

test("keyboard only on the welcome view: Tab and Enter never reach the hidden sign-in form", async () => {
  const h = await openPage({ api: { "POST /api/v1/auth/device/start": () => ({ json: { token: "t", code: "K" } }) } });
  try {
    assert.equal(await h.view(), "view-idle");
    for (let i = 0; i < 3; i++) await h.page.keyboard.press("Tab");
    const focused = await h.eval(() => document.activeElement.id);
    assert.ok(["settingsBtn", "startBtnIdle", "keyLoginIdleBtn"].includes(focused), focused);
    // Focus on the hidden views' controls cannot be forced either.
    assert.equal(await h.eval(() => { document.getElementById("startBtn2").focus(); return document.activeElement.id; }), focused);
  } finally { await h.close(); }
});

test("Tab reaches «Скачать бесплатно» and the login code; Enter and Space use them", async () => {
  const h = await openPage({ storage: SESSION(), api: API });
  try {
    await h.waitStatus("Подписка активна. Нажмите «Подключить VPN».");
    await h.click("connectBtn");
    await h.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
    assert.equal(await h.view(), "view-connected");
    const order = (await tabOrder(h)).map((x) => x.id);
    assert.ok(order.includes("hiddifyDlLink"), order.join(","));
    await h.page.focus("#hiddifyDlLink");
    await h.page.keyboard.press("Enter");
    await h.waitFor(() => window.__opened.includes("https://hiddify.com/app/download"));
  } finally { await h.close(); }
  const s = await openPage({ api: { "POST /api/v1/auth/device/start": () => ({ json: { token: "t", code: "K7Q2" } }), "POST /api/v1/auth/device/poll": () => ({ json: { status: "PENDING" } }) } });
  try {
    await s.click("startBtnIdle");
    await s.waitFor(() => document.getElementById("codeDisplay").textContent === "K7Q2");
    await s.frames();
    const order = (await tabOrder(s)).map((x) => x.id);
    assert.ok(order.includes("codeDisplay"), order.join(","));
    assert.ok(order.includes("loginBackBtn"), order.join(","));
    for (const key of ["Enter", " "]) {
      await s.eval(() => { window.__clipboard.length = 0; });
      await s.page.focus("#codeDisplay");
      await s.page.keyboard.press(key === " " ? "Space" : key);
      await s.waitFor(() => window.__clipboard.length === 1);
      assert.deepEqual(await s.clipboard(), ["K7Q2"], key);
    }
    assert.equal(await s.eval(() => document.getElementById("codeDisplay").getAttribute("role")), "button");
  } finally { await s.close(); }
});

test("Escape closes settings and the connection view, back to where the user came from", async () => {
  const h = await openPage({ storage: SESSION(), api: API });
  try {
    await h.waitStatus("Подписка активна. Нажмите «Подключить VPN».");
    const esc = async () => { await h.page.keyboard.press("Escape"); return h.view(); };
    assert.equal(await esc(), "view-dashboard", "Escape on the dashboard changes nothing");
    await h.click("settingsBtn");
    assert.equal(await h.view(), "view-settings");
    assert.equal(await esc(), "view-dashboard");
    await h.click("connectBtn");
    await h.waitStatus("Ссылка получена. Используйте одну из кнопок для импорта.");
    assert.equal(await h.view(), "view-connected");
    await h.click("settingsBtn");
    assert.equal(await h.view(), "view-settings");
    assert.equal(await esc(), "view-connected");
    assert.equal(await h.text("urlBox"), "https://sub.example.com/…");
    assert.equal(await esc(), "view-dashboard");
  } finally { await h.close(); }
  const idle = await openPage({});
  try {
    await idle.click("settingsBtn");
    assert.equal(await idle.view(), "view-settings");
    await idle.page.keyboard.press("Escape");
    assert.equal(await idle.view(), "view-idle");
  } finally { await idle.close(); }
});
