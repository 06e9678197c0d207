import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown, SESSION } from "./lib/harness.mjs";

after(shutdown);

const SUB = "https://sub.example.com/api/sub/abc?token=x&y=1";
const ENC = encodeURIComponent(SUB);
const HIDDIFY_DOWNLOAD = "https://hiddify.com/app/download";
const V2RAYN_DOWNLOAD = "https://github.com/2dust/v2rayN/releases/latest";
const CLASH_DOWNLOAD = "https://github.com/clash-verge-rev/clash-verge-rev/releases/latest";
const API = {
  "GET /api/v1/vpn/status": () => ({ json: { state: "ACTIVE" } }),
  "POST /api/v1/vpn/connection": () => ({ json: { subscriptionUrl: SUB } }),
};

async function connected(opts) {
  const h = await openPage({ api: API, ...opts, storage: { ...SESSION(), ...(opts.storage || {}) } });
  await h.waitFor(() => document.getElementById("connectBtn").classList.contains("is-live"), undefined, "status load");
  await h.click("connectBtn");
  await h.waitFor(() => document.getElementById("hiddifyBtn").disabled === false, undefined, "connection");
  assert.equal(await h.view(), "view-connected");
  return h;
}

const note = (h) => h.eval(() => ({
  shown: !document.getElementById("handoffNote").hidden,
  text: document.getElementById("handoffText").textContent,
  download: !document.getElementById("handoffDlBtn").hidden,
}));

test("every client press has a visible result: handed over, or not installed with the next step", async () => {
  const none = { hiddify: false, v2rayn: false, v2rayng: false };
  const cases = [
    { name: "hiddify installed", clients: { ...none, hiddify: true }, press: "hiddifyBtn", opened: [`hiddify://import/${ENC}`], clipboard: [],
      status: ["Ссылка передана в Hiddify. Подтвердите импорт в приложении.", "ok"], note: { shown: false, text: "", download: false } },
    { name: "v2rayN installed, English", lang: "en", clients: { ...none, v2rayn: true }, press: "v2rayNBtn", opened: [`v2rayn://install-config/?url=${ENC}`], clipboard: [],
      status: ["The link was handed to v2rayN. Confirm the import in the app.", "ok"], note: { shown: false, text: "", download: false } },
    { name: "hiddify missing", clients: { ...none, v2rayn: true }, press: "hiddifyBtn", opened: [], clipboard: [SUB],
      status: ["Hiddify не установлен. Ссылка подписки скопирована в буфер обмена.", "warn"],
      note: { shown: true, text: "Установите Hiddify, затем в нём: «+» → «Добавить из буфера обмена».", download: true },
      download: ["Скачать Hiddify", HIDDIFY_DOWNLOAD] },
    { name: "hiddify missing, English", lang: "en", clients: none, press: "hiddifyBtn", opened: [], clipboard: [SUB],
      status: ["Hiddify is not installed. The subscription link is copied to the clipboard.", "warn"],
      note: { shown: true, text: "Install Hiddify, then in it: “+” → “Add from clipboard”.", download: true },
      download: ["Download Hiddify", HIDDIFY_DOWNLOAD] },
    { name: "v2rayN missing, clipboard refused", clients: none, clipboardFails: true, press: "v2rayNBtn", opened: [], clipboard: [],
      status: ["v2rayN не установлен. Скопируйте ссылку кнопкой «Скопировать».", "warn"],
      note: { shown: true, text: "Установите v2rayN, затем в нём: «Подписки» → «Настройки подписок» → «Добавить», вставьте ссылку и обновите подписку.", download: true },
      download: ["Скачать v2rayN", V2RAYN_DOWNLOAD] },
    // v2rayNG (Android only) is the phone path through the QR code: tested with the subscription's period.
    { name: "Clash missing", clients: { ...none, hiddify: true, clash: false }, press: "clashBtn", opened: [], clipboard: [SUB],
      status: ["Clash не установлен. Ссылка подписки скопирована в буфер обмена.", "warn"],
      note: { shown: true, text: "Установите Clash Verge (или другой клиент семейства Clash), затем в нём: «Профили» → «Новый» → «Remote», вставьте ссылку.", download: true },
      download: ["Скачать Clash Verge", CLASH_DOWNLOAD] },
  ];
  for (const c of cases) {
    const h = await connected({ clients: c.clients, clipboardFails: c.clipboardFails, storage: c.lang ? { zvpn_lang: c.lang } : {} });
    try {
      await h.click(c.press);
      await h.waitFor(() => document.getElementById("statusBar").className !== "status-bar ok" ||
        !document.getElementById("statusText").textContent.startsWith("Ссылка получена"), undefined, c.name);
      await h.idle();
      assert.deepEqual([(await h.status()).text, (await h.status()).cls], [c.status[0], `status-bar ${c.status[1]}`], c.name);
      assert.deepEqual(await h.opened(), c.opened, c.name);
      assert.deepEqual(await h.clipboard(), c.clipboard, c.name);
      assert.deepEqual(await note(h), c.note, c.name);
      assert.equal((await h.calls()).filter((x) => x.name === "get_vpn_clients").length, 1, c.name);
      if (c.download) {
        assert.equal(await h.text("handoffDlBtn"), c.download[0], c.name);
        await h.click("handoffDlBtn");
        assert.deepEqual(await h.opened(), [c.download[1]], c.name);
      }
    } finally { await h.close(); }
  }
});

test("the host is asked again on every press, and a new link clears the last result", async () => {
  const h = await connected({ clients: { hiddify: false, v2rayn: false, v2rayng: false } });
  try {
    await h.click("hiddifyBtn");
    await h.waitFor(() => !document.getElementById("handoffNote").hidden);
    await h.click("refreshConnBtn");
    await h.waitFor(() => document.getElementById("handoffNote").hidden, undefined, "note cleared by a new link");
    await h.click("hiddifyBtn");
    await h.waitFor((n) => window.__calls.filter((x) => x.name === "get_vpn_clients").length === n, 2);
    await h.eval(() => __zelvoTest.logout());
    assert.equal(await h.eval(() => document.getElementById("handoffNote").hidden), true);
  } finally { await h.close(); }
});

test("a subscription link the launcher will not pass on reaches no client, and the status line says so", async () => {
  const links = [
    ["javascript", "javascript:alert(1)//https://x"],
    ["file", "file:///etc/passwd"],
    ["plain http", "http://sub.example.com/api/sub/abc"],
    ["control character", "https://sub.example.com/a\nb"],
    ["40 KB", "https://sub.example.com/" + "a".repeat(40 * 1024)],
    ["lone surrogate", "https://sub.example.com/\ud800"],
  ];
  for (const [name, link] of links) {
    const api = { ...API, "POST /api/v1/vpn/connection": () => ({ json: { subscriptionUrl: link } }) };
    const h = await connected({ api, clients: { hiddify: true, v2rayn: true, v2rayng: true, clash: true } });
    try {
      for (const press of ["hiddifyBtn", "clashBtn", "v2rayNGBtn"]) {
        await h.click(press);
        await h.waitStatus("Сервис прислал ссылку подписки, которую лаунчер не передаёт VPN-клиенту");
        assert.equal((await h.status()).cls, "status-bar err", `${name}: ${press}`);
      }
      await h.idle();
      assert.deepEqual(await h.opened(), [], name);
      assert.deepEqual(await h.clipboard(), [], name);
    } finally { await h.close(); }
  }
});

test("the status line follows the view: a hand-off message gives way to the next client's and stays out of other views", async () => {
  const qrSvg = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29"><path d="M0 0h1v1H0z"/></svg>';
  const h = await connected({ clients: { hiddify: false, v2rayn: false, v2rayng: false, clash: false }, qrSvg });
  try {
    const linkReceived = "Ссылка получена. Используйте одну из кнопок для импорта.";
    await h.click("clashBtn");
    await h.waitStatus("Clash не установлен. Ссылка подписки скопирована в буфер обмена.");
    await h.click("v2rayNGBtn");
    await h.waitStatus("QR-код ссылки на экране — отсканируйте его в v2rayNG на телефоне.");
    assert.equal((await note(h)).download, false);
    await h.page.keyboard.press("Escape");
    await h.click("v2rayNBtn");
    await h.waitStatus("v2rayN не установлен. Ссылка подписки скопирована в буфер обмена.");
    await h.click("settingsBtn");
    assert.equal(await h.view(), "view-settings");
    assert.deepEqual([(await h.status()).text, (await h.status()).cls], [linkReceived, "status-bar ok"]);
    await h.click("settingsBackBtn");
    assert.equal(await h.view(), "view-connected");
    assert.equal((await h.status()).text, linkReceived);
  } finally { await h.close(); }
});
