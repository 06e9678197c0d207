// The one translation catalogue: every language has the same keys, the same placeholders and the
// same kind of entry (a text, or plural forms with "other"); every key the markup names exists; the
// plural forms follow each language's rules.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown } from "./lib/harness.mjs";

after(shutdown);

test("every language has the Russian keys, placeholders and kinds of entry; the markup's keys exist", async () => {
  const h = await openPage({});
  try {
    const got = await h.eval(() => {
      const { I18N } = window.__zelvoTest;
      const shape = (entry) => {
        const texts = typeof entry === "string" ? [entry] : Object.values(entry);
        const names = new Set(texts.flatMap((text) => [...text.matchAll(/\{([a-z]+)\}/g)].map((m) => m[1])));
        return { kind: typeof entry === "string" ? "text" : "plural", other: typeof entry === "string" || "other" in entry,
          names: [...names].sort() };
      };
      const shapes = {};
      for (const [lang, texts] of Object.entries(I18N)) {
        shapes[lang] = Object.fromEntries(Object.entries(texts).map(([key, entry]) => [key, shape(entry)]));
      }
      const used = new Set();
      for (const attr of ["data-i18n", "data-i18n-title", "data-i18n-aria-label", "data-i18n-alt"]) {
        document.querySelectorAll(`[${attr}]`).forEach((el) => used.add(el.getAttribute(attr)));
      }
      return { shapes, missing: [...used].filter((key) => !(key in I18N.ru)) };
    });
    assert.ok(Object.keys(got.shapes).length >= 2);
    for (const [lang, shapes] of Object.entries(got.shapes)) {
      assert.deepEqual(Object.keys(shapes).sort(), Object.keys(got.shapes.ru).sort(), `${lang}: the same keys`);
      assert.deepEqual(shapes, got.shapes.ru, `${lang}: the same placeholders and kinds`);
    }
    assert.deepEqual(got.missing, [], "keys the markup names");
  } finally { await h.close(); }
});

test("plural forms by the language's rules", async () => {
  const h = await openPage({});
  try {
    const cases = [
      ["ru", 1, "остался 1 день", "закончилась 1 день назад"],
      ["ru", 2, "осталось 2 дня", "закончилась 2 дня назад"],
      ["ru", 5, "осталось 5 дней", "закончилась 5 дней назад"],
      ["ru", 11, "осталось 11 дней", "закончилась 11 дней назад"],
      ["ru", 21, "остался 21 день", "закончилась 21 день назад"],
      ["ru", 104, "осталось 104 дня", "закончилась 104 дня назад"],
      ["en", 1, "1 day left", "ended 1 day ago"],
      ["en", 2, "2 days left", "ended 2 days ago"],
      ["en", 21, "21 days left", "ended 21 days ago"],
    ];
    const got = await h.eval((cs) => cs.map(([lang, n]) => {
      const { setLang, render, msg } = window.__zelvoTest;
      setLang(lang);
      return [lang, n, render(msg("daysLeft", { n })), render(msg("endedDaysAgo", { n }))];
    }), cases);
    assert.deepEqual(got, cases);
  } finally { await h.close(); }
});

test("a language switch writes everything again: the update banner, the expiry date, the dated status, the tray's menu", async () => {
  const h = await openPage({
    storage: {
      zvpn_v2_session: JSON.stringify({ accessToken: "a", refreshToken: "r" }),
      // Remembered from 11:00 on the same day (Berlin), shown while the service is away.
      zvpn_last_status: JSON.stringify({ at: Date.now(), status: { state: "ACTIVE", expiresAt: "2031-01-31T12:00:00Z" }, user: null }),
    },
    api: {
      "GET /api/v1/downloads/latest?platform=WINDOWS": () => ({ json: { version: "9.9.9", fileUrl: "https://dl.example/setup.exe" } }),
      "GET /api/v1/vpn/status": () => "abort",
      "GET /api/v1/me": () => "abort",
    },
  });
  try {
    await h.waitFor(() => document.getElementById("statusText").textContent.startsWith("Сервис не отвечает"));
    await h.waitFor(() => document.getElementById("updateText").textContent.includes("9.9.9"));
    const look = () => h.eval(() => ({
      banner: [document.getElementById("updateText").textContent, document.getElementById("updateBtn").textContent],
      expiry: document.getElementById("vpnExpiry").textContent,
      asOf: document.getElementById("statusAsOf").textContent.replace(/\d\d:\d\d/, "HH:MM"),
      status: document.getElementById("statusText").textContent.replace(/\d\d:\d\d/, "HH:MM"),
      ping: document.querySelector('[data-i18n="servicePing"]').textContent,
      quit: window.__calls.filter((c) => c.name === "set_tray_state").at(-1).args.quit_label,
    }));
    assert.deepEqual(await look(), {
      banner: ["Доступна версия 9.9.9 (v5.0.0)", "Установить обновление"],
      expiry: "31.01.2031",
      asOf: "по данным на HH:MM",
      status: "Сервис не отвечает. Показаны данные на HH:MM; пробуем снова автоматически.",
      ping: "Отклик сервиса",
      quit: "Закрыть Zelvo VPN",
    });
    await h.eval(() => __zelvoTest.setLang("en"));
    assert.deepEqual(await look(), {
      banner: ["Version available 9.9.9 (v5.0.0)", "Install update"],
      expiry: "1/31/2031",
      asOf: "as of HH:MM",
      status: "The service is not answering. Showing the data as of HH:MM; trying again automatically.",
      ping: "Service response",
      quit: "Quit Zelvo VPN",
    });
  } finally { await h.close(); }
});
