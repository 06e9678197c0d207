// The settings row "Подключение к сервису": the proxy text is checked before the host hears of it,
// the host's own refusal and its "next start" note are shown, and a found local proxy is offered.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { openPage, shutdown } from "./lib/harness.mjs";

after(shutdown);

const DIRECT = { proxy: null, next_start: false };

async function openRow(opts = {}) {
  const h = await openPage({ ...opts, answers: { get_service_proxy: DIRECT, ...(opts.answers || {}) } });
  await h.click("settingsBtn");
  await h.waitFor(() => window.__calls.some((c) => c.name === "get_service_proxy"));
  return h;
}

const proxyCalls = async (h) => (await h.calls()).filter((c) => c.name === "set_service_proxy").map((c) => c.args);
const typeAndSave = (h, text) =>
  h.eval((t) => {
    document.getElementById("proxyInput").value = t;
    document.getElementById("proxySaveBtn").click();
  }, text);

test("a text that is no socks5:// or http:// host and port is refused with a clear sentence and never sent", async () => {
  const form = "Адрес прокси должен выглядеть так: socks5://хост:порт или http://хост:порт";
  const cases = [
    ["", "Введите адрес прокси: socks5://хост:порт или http://хост:порт"],
    ["   ", "Введите адрес прокси: socks5://хост:порт или http://хост:порт"],
    ["127.0.0.1:1080", form],
    ["https://proxy.example:443", form],
    ["socks4://127.0.0.1:1080", form],
    ["http://proxy.example", form],
    ["http://proxy.example:8080/path", form],
    ["http://-x-.example:8080", form],
    ["socks5://user:secret@127.0.0.1:1080", "Прокси с логином и паролем не поддерживается: укажите только хост и порт"],
    ["http://127.0.0.1:0", "Порт — число от 1 до 65535"],
    ["http://127.0.0.1:70000", "Порт — число от 1 до 65535"],
  ];
  const h = await openRow();
  try {
    assert.equal(await h.eval(() => document.getElementById("proxyFields").hidden), true);
    await h.eval(() => document.querySelector('#proxySeg [data-proxy-mode="proxy"]').click());
    assert.equal(await h.eval(() => document.getElementById("proxyFields").hidden), false);
    for (const [text, sentence] of cases) {
      await typeAndSave(h, text);
      await h.idle();
      assert.equal(await h.text("proxyProblem"), sentence, JSON.stringify(text));
      assert.equal(await h.eval(() => document.getElementById("proxyProblem").hidden), false, JSON.stringify(text));
      assert.equal(await h.eval(() => document.getElementById("proxyInput").getAttribute("aria-invalid")), "true");
    }
    assert.deepEqual(await proxyCalls(h), []);
  } finally {
    await h.close();
  }
});

test("a good text goes to the host as written plainly; the host's refusal and its next-start note are shown", async () => {
  const h = await openRow({
    answers: { set_service_proxy: [{ proxy: "socks5://127.0.0.1:12334", next_start: true }] },
    locale: "en-US",
  });
  try {
    await h.eval(() => document.querySelector('#langSeg [data-lang-val="en"]').click());
    await h.eval(() => document.querySelector('#proxySeg [data-proxy-mode="proxy"]').click());
    await typeAndSave(h, "  SOCKS5://127.0.0.1:12334/ ");
    await h.waitStatus("The service is now reached through the proxy socks5://127.0.0.1:12334");
    assert.deepEqual(await proxyCalls(h), [{ proxy: "socks5://127.0.0.1:12334" }]);
    assert.equal(await h.text("proxyNote"), "Takes effect the next time the app starts");
    assert.equal(await h.eval(() => document.getElementById("proxyNote").hidden), false);
    assert.equal(await h.eval(() => document.getElementById("proxyProblem").hidden), true);
  } finally {
    await h.close();
  }
  const refused = await openRow({
    fail: { set_service_proxy: { code: "proxy_refused", error: "proxy refused: the host is not a valid name or address" } },
  });
  try {
    await refused.eval(() => document.querySelector('#proxySeg [data-proxy-mode="proxy"]').click());
    await typeAndSave(refused, "http://proxy.example:8080");
    await refused.waitFor(() => !document.getElementById("proxyProblem").hidden);
    assert.equal(await refused.text("proxyProblem"), "Адрес прокси должен выглядеть так: socks5://хост:порт или http://хост:порт");
  } finally {
    await refused.close();
  }
});

test("the stored proxy is shown when the settings open; «Напрямую» hands the host null", async () => {
  const h = await openRow({
    answers: { get_service_proxy: { proxy: "http://127.0.0.1:10809", next_start: false }, set_service_proxy: DIRECT },
  });
  try {
    await h.waitFor(() => document.getElementById("proxyInput").value === "http://127.0.0.1:10809");
    assert.equal(await h.eval(() => document.getElementById("proxyFields").hidden), false);
    assert.equal(await h.eval(() => document.querySelector('#proxySeg [data-proxy-mode="proxy"]').classList.contains("active")), true);
    await h.eval(() => document.querySelector('#proxySeg [data-proxy-mode="direct"]').click());
    await h.waitStatus("Подключение к сервису напрямую");
    assert.deepEqual(await proxyCalls(h), [{ proxy: null }]);
    assert.equal(await h.eval(() => document.getElementById("proxyFields").hidden), true);
  } finally {
    await h.close();
  }
});

test("«Найти локальный прокси» offers what the host found, or says that none answered", async () => {
  const h = await openRow({ answers: { find_local_proxy: [{ proxy: "socks5://127.0.0.1:12334" }, { proxy: null }] } });
  try {
    await h.eval(() => document.querySelector('#proxySeg [data-proxy-mode="proxy"]').click());
    await h.click("proxyFindBtn");
    await h.waitStatus("Найден прокси socks5://127.0.0.1:12334 — нажмите «Сохранить»");
    assert.equal(await h.eval(() => document.getElementById("proxyInput").value), "socks5://127.0.0.1:12334");
    // Offered, not taken: nothing is stored until the user saves.
    assert.deepEqual(await proxyCalls(h), []);
    assert.equal(await h.disabled("proxyFindBtn"), false);
    await h.click("proxyFindBtn");
    await h.waitStatus("Локальный прокси не найден: запустите VPN-клиент (Hiddify, v2rayN, Clash) или введите адрес вручную");
    assert.equal((await h.status()).cls, "status-bar warn");
  } finally {
    await h.close();
  }
});
