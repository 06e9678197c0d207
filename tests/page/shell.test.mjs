import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, pageHtml, policyHeader, API } from "./lib/harness.mjs";

after(shutdown);

test("the built page: one style, one script at the end of the body, constants substituted", async () => {
  const html = pageHtml();
  assert.equal((html.match(/<style/g) || []).length, 1);
  assert.match(html, /<style nonce="__ZELVO_STYLE_NONCE__">/);
  assert.equal((html.match(/<script/g) || []).length, 1);
  assert.match(html, /<\/script>\s*<\/body>\s*<\/html>\s*$/);
  assert.doesNotMatch(html, /@(API_BASE|BOT_USERNAME|APP_VERSION|SITE_DOMAIN|HIDDIFY_DOWNLOAD_URL|V2RAYN_DOWNLOAD_URL|CLASH_DOWNLOAD_URL)@/);
  assert.ok(html.includes(`"${API}"`), "the service address is filled in");
  assert.match(policyHeader(), /script-src 'self' 'unsafe-inline' 'sha256-[A-Za-z0-9+/]{43}='/);
});

test("at load: constants written, element states of the markup, no errors under the policy", async () => {
  const h = await openPage({});
  try {
    const s = await h.eval(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      versionTag: document.getElementById("versionTag").textContent,
      setVersion: document.getElementById("setVersion").textContent,
      bot: document.getElementById("setBotBtn").textContent,
      site: document.getElementById("setSiteBtn").textContent,
      // Marked texts outside the update row, whose text follows the first update check.
      i18n: document.querySelectorAll("[data-i18n]:not(#setUpdateStatus)").length,
      views: [...document.querySelectorAll(".views-wrap > .view")].map((v) => v.id),
      order: [...document.body.children].filter((e) => e.tagName !== "SCRIPT").map((e) => e.id),
      hidden: ["userDisplay", "logoutBtn", "setInstallRow", "setLogoutBtn"].map((id) => getComputedStyle(document.getElementById(id)).display),
      banner: getComputedStyle(document.getElementById("updateBanner")).display,
      overlay: getComputedStyle(document.getElementById("wv2-overlay")).display,
      disabled: ["pollBtn", "copyUrlBtn", "hiddifyBtn", "v2rayNBtn", "v2rayNGBtn"].map((id) => document.getElementById(id).disabled),
      tray: [document.getElementById("trayToggle").className, document.getElementById("trayToggle").getAttribute("aria-pressed")],
      auto: [document.getElementById("autostartToggle").className, document.getElementById("autostartToggle").getAttribute("aria-pressed")],
      code: [document.getElementById("codeDisplay").textContent, document.getElementById("codeDisplay").className],
      url: [document.getElementById("urlBox").textContent, document.getElementById("urlBox").className],
      steps: [...document.querySelectorAll(".step-item")].map((li) => li.textContent),
    }));
    assert.deepEqual(h.errors, []);
    assert.equal(s.title, "Zelvo VPN");
    assert.equal(s.lang, "ru");
    assert.equal(s.versionTag, "v5.0.0");
    assert.equal(s.setVersion, "v5.0.0");
    assert.equal(s.bot, "@rorivadu_dov");
    assert.equal(s.site, "zelvovpn.com");
    assert.equal(s.i18n, 99);
    assert.deepEqual(s.views, ["view-idle", "view-login", "view-dashboard", "view-connected", "view-settings"]);
    assert.deepEqual(s.order, ["wv2-overlay", "qrOverlay", "app"]);
    assert.equal(await h.shown("qrOverlay"), false);
    assert.deepEqual(s.hidden, ["none", "none", "none", "none"]);
    assert.equal(s.banner, "none");
    assert.equal(s.overlay, "none");
    assert.deepEqual(s.disabled, [true, true, true, true, true]);
    assert.deepEqual(s.tray, ["toggle on", "true"]);
    assert.deepEqual(s.auto, ["toggle", "false"]);
    assert.deepEqual(s.code, ["——————", "code-display placeholder"]);
    assert.deepEqual(s.url, ["Ещё не получена", "url-box placeholder"]);
    assert.deepEqual(s.steps, ["1Нажмите «Войти» — появится код", "2Откройте @rorivadu_dov в Telegram или нажмите кнопку ниже",
      "3Отправьте боту /login КОД", "4Или вставьте ключ входа (zelk_…) из профиля бота"]);
  } finally { await h.close(); }
});

test("setStatus: tones, one spinner, plain text", async () => {
  const h = await openPage({});
  try {
    const run = (text, tone) => h.eval(([t, tn]) => { __zelvoTest.setStatus(t, tn); }, [text, tone]);
    const look = () => h.eval(() => (document.getAnimations().forEach((a) => { if (a instanceof CSSTransition) a.finish(); }), {
      cls: document.getElementById("statusBar").className,
      spinners: document.querySelectorAll("#statusBar .spinner").length,
      spinnerBeforeText: document.getElementById("statusText").previousElementSibling?.className,
      dot: getComputedStyle(document.getElementById("statusDot")).display,
      dotAnim: getComputedStyle(document.getElementById("statusDot")).animationName,
      color: getComputedStyle(document.getElementById("statusText")).color,
      html: document.getElementById("statusText").innerHTML,
    }));
    await run("a", "load");
    await run("b", "load");
    let l = await look();
    assert.equal(l.cls, "status-bar load");
    assert.equal(l.spinners, 1);
    assert.equal(l.spinnerBeforeText, "spinner");
    assert.equal(l.dot, "none");
    await run("ok", "ok");
    l = await look();
    assert.equal(l.cls, "status-bar ok");
    assert.equal(l.spinners, 0);
    assert.equal(l.dot, "block");
    assert.equal(l.dotAnim, "pulse-ok");
    assert.equal(l.color, "rgb(167, 243, 201)");
    for (const [tone, color] of [["warn", "rgb(253, 230, 138)"], ["err", "rgb(252, 165, 165)"]]) {
      await run("x", tone);
      l = await look();
      assert.equal(l.cls, `status-bar ${tone}`);
      assert.equal(l.color, color);
    }
    await run("<b>plain</b>");
    l = await look();
    assert.equal(l.cls, "status-bar");
    assert.equal(l.color, "rgb(123, 137, 175)");
    assert.equal(l.html, "&lt;b&gt;plain&lt;/b&gt;");
  } finally { await h.close(); }
});

test("showView: activation two frames later, a later call wins, previousView rules", async () => {
  const h = await openPage({ clock: true });
  try {
    await h.frames();
    assert.equal(await h.activeView(), "view-idle");
    // Showing the shown view drops the mark and brings it back two frames later.
    await h.eval(() => __zelvoTest.showView("view-idle"));
    assert.equal(await h.activeView(), "");
    await h.frames();
    assert.equal(await h.activeView(), "view-idle");
    // Two calls within two frames: only the second view ends active.
    await h.eval(() => { __zelvoTest.showView("view-login"); __zelvoTest.showView("view-dashboard"); });
    await h.frames();
    assert.equal(await h.activeView(), "view-dashboard");
    // Settings entered from the dashboard records it; entering settings again changes nothing.
    await h.click("settingsBtn");
    await h.frames();
    assert.equal(await h.value(() => __zelvoTest.previousView), "view-dashboard");
    await h.click("settingsBtn");
    await h.frames();
    assert.equal(await h.value(() => __zelvoTest.previousView), "view-dashboard");
    await h.click("settingsBackBtn");
    await h.frames();
    assert.equal(await h.activeView(), "view-dashboard");
    // Settings opened during a switch, with no view active yet, leaves previousView alone.
    await h.eval(() => { __zelvoTest.showView("view-login"); __zelvoTest.showView("view-settings"); });
    await h.frames();
    assert.equal(await h.value(() => __zelvoTest.previousView), "view-dashboard");
    // An unknown id leaves no view active.
    await h.eval(() => __zelvoTest.showView("view-nothing"));
    await h.frames();
    assert.equal(await h.activeView(), "");
  } finally { await h.close(); }
});

test("invokeCmd: public bridge first, internal second, failures passed on", async () => {
  const cases = [
    { bridge: undefined, via: "zelvo" },
    { bridge: "ipc-only", via: "ipc" },
  ];
  for (const c of cases) {
    const h = await openPage({ bridge: c.bridge });
    try {
      assert.equal(await h.eval(() => __zelvoTest.invokeCmd("get_autostart")), false);
      const calls = await h.calls();
      assert.equal(calls.at(-1).via, c.via);
    } finally { await h.close(); }
  }
  for (const bare of [false, true]) {
    const h = await openPage({ fail: { set_autostart: "RegCreateKeyEx failed: 5" }, bareRejections: bare });
    try {
      const msg = await h.eval(() => __zelvoTest.invokeCmd("set_autostart", { enabled: true }).then(() => "resolved", (e) => e.message));
      assert.equal(msg, "RegCreateKeyEx failed: 5");
    } finally { await h.close(); }
  }
  const h = await openPage({ bridge: false });
  try {
    const msg = await h.eval(() => __zelvoTest.invokeCmd("get_autostart").then(() => "resolved", (e) => e.message));
    assert.match(msg, /invoke\(\) is unavailable/);
  } finally { await h.close(); }
});

test("openExternal: the bridge opener, else a new window; never fails", async () => {
  const h = await openPage({});
  try {
    await h.eval(() => __zelvoTest.openExternal("https://t.me/x"));
    await h.eval(() => __zelvoTest.openExternal("hiddify://import/abc"));
    assert.deepEqual(await h.opened(), ["https://t.me/x", "hiddify://import/abc"]);
    assert.deepEqual(await h.windows(), [{ url: "hiddify://import/abc", target: "_blank" }]);
  } finally { await h.close(); }
  const h2 = await openPage({ bridge: false });
  try {
    await h2.eval(() => { window.open = () => { throw new Error("blocked"); }; });
    assert.equal(await h2.eval(() => __zelvoTest.openExternal("https://a.example").then(() => "done")), "done");
  } finally { await h2.close(); }
});

test("the WebView2 notice: only outside a host and outside Chromium-like engines", async () => {
  const cases = [
    { opts: {}, shown: false },
    { opts: { bridge: false }, shown: false }, // a `chrome` global exists
    { opts: { bridge: false, noChrome: true }, shown: true },
    { opts: { noChrome: true }, shown: false },
  ];
  for (const c of cases) {
    const h = await openPage(c.opts);
    try {
      assert.equal(await h.shown("wv2-overlay"), c.shown, JSON.stringify(c.opts));
      if (c.shown) {
        const box = await h.eval(() => {
          const r = document.getElementById("wv2-overlay").getBoundingClientRect();
          return [r.x, r.y, r.width, r.height, getComputedStyle(document.getElementById("wv2-overlay")).zIndex];
        });
        assert.deepEqual(box, [0, 0, 900, 680, "1000"]);
        await h.click("wv2DlBtn");
        assert.deepEqual(await h.windows(), [{ url: "https://go.microsoft.com/fwlink/p/?LinkId=2124703", target: "_blank" }]);
      }
    } finally { await h.close(); }
  }
});
