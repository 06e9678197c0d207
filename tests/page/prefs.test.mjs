import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown } from "./lib/harness.mjs";

after(shutdown);

const prefs = (h) => h.eval(() => ({
  theme: document.documentElement.getAttribute("data-theme"),
  lang: document.documentElement.lang,
  storedTheme: localStorage.getItem("zvpn_theme"),
  storedLang: localStorage.getItem("zvpn_lang"),
  activeTheme: [...document.querySelectorAll("#themeSeg button.active")].map((b) => b.dataset.themeVal),
  activeLang: [...document.querySelectorAll("#langSeg button.active")].map((b) => b.dataset.langVal),
}));

test("stored preferences are read, normalised and stored back", async () => {
  const cases = [
    { storage: {}, theme: "dark", lang: "ru" },
    { storage: { zvpn_theme: "light", zvpn_lang: "en" }, theme: "light", lang: "en" },
    { storage: { zvpn_theme: "Light", zvpn_lang: "EN" }, theme: "dark", lang: "ru" },
    { storage: { zvpn_theme: "blue", zvpn_lang: "de" }, theme: "dark", lang: "ru" },
    { storage: { zvpn_theme: "", zvpn_lang: "" }, theme: "dark", lang: "ru" },
  ];
  for (const c of cases) {
    const h = await openPage({ storage: c.storage });
    try {
      assert.deepEqual(await prefs(h), {
        theme: c.theme, lang: c.lang, storedTheme: c.theme, storedLang: c.lang, activeTheme: [c.theme], activeLang: [c.lang],
      }, JSON.stringify(c.storage));
    } finally { await h.close(); }
  }
});

test("language switch rewrites every marked text and survives a reload", async () => {
  const h = await openPage({});
  try {
    // Every element the markup marks, by its key; the update row follows its own last result.
    const marked = () => h.eval(() => [...document.querySelectorAll("[data-i18n]")]
      .filter((e) => e.id !== "setUpdateStatus").map((e) => [e.getAttribute("data-i18n"), e.textContent]));
    const ru = await marked();
    await h.eval(() => document.querySelector('#langSeg [data-lang-val="en"]').click());
    const en = await marked();
    assert.deepEqual(en.map(([key]) => key), ru.map(([key]) => key));
    assert.deepEqual(en.filter(([, text]) => /[\u0400-\u04FF]/.test(text)), [], "no Russian left");
    const texts = en.map(([, text]) => text);
    for (const want of ["Scan it with v2rayNG or Hiddify on your phone", "Esc or a click closes it", "Settings", "Log out", "Download Hiddify",
      "← Back", "Account", "Name", "Tap to copy", "Subscription", "Appearance", "Theme", "Dark", "Light", "Language", "System", "Updates",
      "Check", "Install now", "Version", "Contacts", "Website", "Telegram bot", "Help / policy", "Open website"]) {
      assert.ok(texts.includes(want), want);
    }
    await h.waitFor(() => document.getElementById("setUpdateStatus").textContent === "You are up to date");
    assert.equal((await prefs(h)).lang, "en");
    assert.equal(await h.text("startBtnIdle"), "Sign in with Telegram");
    await h.page.reload();
    await h.waitFor(() => document.getElementById("statusText").textContent !== "Инициализация…");
    assert.deepEqual(await prefs(h), { theme: "dark", lang: "en", storedTheme: "dark", storedLang: "en", activeTheme: ["dark"], activeLang: ["en"] });
    await h.eval(() => document.querySelector('#langSeg [data-lang-val="ru"]').click());
    assert.deepEqual(await marked(), ru);
    assert.equal((await prefs(h)).lang, "ru");
    await h.waitFor(() => document.getElementById("setUpdateStatus").textContent === "У вас актуальная версия");
  } finally { await h.close(); }
});

test("theme switch changes the tokens at once and is stored", async () => {
  const h = await openPage({});
  try {
    const look = () => h.eval(() => {
      const cs = getComputedStyle(document.documentElement);
      return { bg: getComputedStyle(document.body).backgroundColor, acc: cs.getPropertyValue("--acc").trim(), radius: cs.getPropertyValue("--radius").trim(), radiusSm: cs.getPropertyValue("--radius-sm").trim() };
    });
    assert.deepEqual(await look(), { bg: "rgb(7, 9, 15)", acc: "#FF7A1A", radius: "16px", radiusSm: "10px" });
    await h.eval(() => document.querySelector('#themeSeg [data-theme-val="light"]').click());
    assert.deepEqual(await look(), { bg: "rgb(244, 246, 251)", acc: "#E85D04", radius: "16px", radiusSm: "10px" });
    assert.equal(await h.storage("zvpn_theme"), "light");
    assert.deepEqual((await prefs(h)).activeTheme, ["light"]);
  } finally { await h.close(); }
});

test("unavailable storage: defaults, switches still work, nothing reported", async () => {
  const h = await openPage({ brokenStorage: true });
  try {
    assert.deepEqual(h.errors, []);
    assert.equal(await h.value(() => document.documentElement.getAttribute("data-theme")), "dark");
    assert.equal((await h.status()).text, "Добро пожаловать. Войдите через Telegram.");
    await h.eval(() => document.querySelector('#themeSeg [data-theme-val="light"]').click());
    await h.eval(() => document.querySelector('#langSeg [data-lang-val="en"]').click());
    assert.equal(await h.value(() => document.documentElement.getAttribute("data-theme")), "light");
    assert.equal(await h.text("settingsBtn"), "Settings");
    assert.deepEqual(h.errors, []);
  } finally { await h.close(); }
});

test("t: current language, then Russian, then the key itself", async () => {
  const h = await openPage({ storage: { zvpn_lang: "en" } });
  try {
    assert.deepEqual(await h.eval(() => {
      __zelvoTest.I18N.en.onlyRu = "";
      __zelvoTest.I18N.ru.onlyRu = "только";
      return [__zelvoTest.t("copied"), __zelvoTest.t("onlyRu"), __zelvoTest.t("noSuchKey")];
    }), ["Copied ✓", "только", "noSuchKey"]);
  } finally { await h.close(); }
});
