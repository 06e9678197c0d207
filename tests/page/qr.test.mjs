import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, SESSION } from "./lib/harness.mjs";

after(shutdown);

const SUB = "https://sub.example.com/api/sub/abc?token=x&y=1";
const SVG = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29" shape-rendering="crispEdges"><rect width="29" height="29" fill="#fff"/><path fill="#000" d="M4 4h7v7h-7z"/></svg>';
const API = {
  "GET /api/v1/vpn/status": () => ({ json: { state: "ACTIVE" } }),
  "POST /api/v1/vpn/connection": () => ({ json: { subscriptionUrl: SUB } }),
};

async function connected(opts = {}) {
  const h = await openPage({ api: API, qrSvg: SVG, ...opts, storage: { ...SESSION(), ...(opts.storage || {}) } });
  await h.waitFor(() => document.getElementById("connectBtn").classList.contains("is-live"), undefined, "status load");
  assert.equal(await h.disabled("qrBtn"), true);
  await h.click("connectBtn");
  await h.waitFor(() => document.getElementById("qrBtn").disabled === false, undefined, "connection");
  assert.equal(await h.view(), "view-connected");
  return h;
}

const overlay = (h) => h.eval(() => ({
  shown: !document.getElementById("qrOverlay").hidden,
  appInert: document.getElementById("app").inert,
  src: document.getElementById("qrImage").getAttribute("src"),
  caption: document.getElementById("qrCaption").textContent,
  focus: document.activeElement.id,
}));

test("«QR-код» shows the host's code of the subscription URL; Escape or a click closes it", async () => {
  for (const lang of ["ru", "en"]) {
    const h = await connected({ storage: { zvpn_lang: lang } });
    try {
      for (const close of ["Escape", "click"]) {
        await h.page.focus("#qrBtn");
        await h.page.keyboard.press("Enter");
        await h.waitFor(() => !document.getElementById("qrOverlay").hidden);
        const open = await overlay(h);
        assert.deepEqual(open, { shown: true, appInert: true, src: "data:image/svg+xml;charset=utf-8," + encodeURIComponent(SVG),
          caption: lang === "en" ? "Scan it with v2rayNG or Hiddify on your phone" : "Отсканируйте в v2rayNG или Hiddify на телефоне", focus: "qrOverlay" });
        assert.ok(await h.eval(() => { const i = document.getElementById("qrImage"); return i.complete && i.naturalWidth > 0 && i.getBoundingClientRect().width >= 280; }),
          "the code is drawn large enough to scan");
        assert.deepEqual((await h.calls()).filter((x) => x.name === "get_subscription_qr").at(-1).args, { text: SUB });
        if (close === "Escape") await h.page.keyboard.press("Escape");
        else await h.page.mouse.click(20, 20);
        const shut = await overlay(h);
        assert.deepEqual([shut.shown, shut.appInert, shut.src, shut.focus], [false, false, null, "qrBtn"], close);
        assert.equal(await h.view(), "view-connected", `${close} closes only the code`);
      }
    } finally { await h.close(); }
  }
});

test("a QR code the host cannot make is reported; nothing is shown", async () => {
  const cases = [
    { opts: { fail: { get_subscription_qr: "QR code failed: the text is longer than 1024 bytes" } }, text: "Не удалось построить QR-код: QR code failed: the text is longer than 1024 bytes" },
    { opts: { bridge: false }, text: "Не удалось построить QR-код: Command bridge invoke() is unavailable" },
  ];
  for (const c of cases) {
    const h = await connected(c.opts);
    try {
      await h.click("qrBtn");
      await h.waitStatus(c.text);
      assert.equal((await h.status()).cls, "status-bar err");
      assert.equal((await overlay(h)).shown, false);
    } finally { await h.close(); }
  }
});

test("sign-out closes an open code and disables the button", async () => {
  const h = await connected();
  try {
    await h.click("qrBtn");
    await h.waitFor(() => !document.getElementById("qrOverlay").hidden);
    await h.eval(() => __zelvoTest.logout());
    const o = await overlay(h);
    assert.deepEqual([o.shown, o.appInert, o.src], [false, false, null]);
    assert.equal(await h.disabled("qrBtn"), true);
  } finally { await h.close(); }
});
