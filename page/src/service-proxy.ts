// The settings row "Connection to the service": directly (the system's proxy) or through a proxy of
// the user's, checked here before the host checks and stores it; and the search for a proxy that a
// VPN client on this computer already offers.
import { failureCode, invokeCmd, type ServiceProxyAnswer } from "./bridge";
import { $, el, setDisabled, setText } from "./dom";
import { msg, syncSeg, type Message } from "./i18n";
import { setStatus } from "./status";

type Mode = "direct" | "proxy";

export type ProxyCheck = { ok: true; proxy: string } | { ok: false; problem: Message };

// "socks5://host:port" or "http://host:port" (a name, an IPv4 address or [IPv6]); the host repeats
// the check and has the last word.
export function checkProxyText(text: string): ProxyCheck {
  const value = text.trim();
  if (value === "") return { ok: false, problem: msg("proxyEmpty") };
  const match = /^([a-z0-9]+):\/\/([^/?#]*)\/?$/i.exec(value);
  if (!match || !/^(socks5|http)$/i.test(match[1])) return { ok: false, problem: msg("proxyBadForm") };
  const authority = match[2];
  if (authority.includes("@")) return { ok: false, problem: msg("proxyNoCredentials") };
  const parts = /^(\[[0-9a-f:.]+\]|[a-z0-9.-]+):([0-9]+)$/i.exec(authority);
  if (!parts) return { ok: false, problem: msg("proxyBadForm") };
  const host = parts[1];
  const port = Number(parts[2]);
  if (!Number.isInteger(port) || port < 1 || port > 65535) return { ok: false, problem: msg("proxyBadPort") };
  const labels = host.startsWith("[") ? [] : host.split(".");
  if (labels.some((label) => label === "" || label.startsWith("-") || label.endsWith("-")))
    return { ok: false, problem: msg("proxyBadForm") };
  return { ok: true, proxy: match[1].toLowerCase() + "://" + host.toLowerCase() + ":" + String(port) };
}

function showMode(mode: Mode): void {
  syncSeg("#proxySeg", "data-proxy-mode", mode);
  el("proxyFields").hidden = mode !== "proxy";
}

function showProblem(problem: Message | null): void {
  const node = el("proxyProblem");
  node.hidden = problem === null;
  setText("proxyProblem", problem ?? "");
  el("proxyInput").setAttribute("aria-invalid", problem === null ? "false" : "true");
}

function showAnswer(answer: ServiceProxyAnswer): void {
  if (answer.proxy) el<HTMLInputElement>("proxyInput").value = answer.proxy;
  showMode(answer.proxy ? "proxy" : "direct");
  const note = el("proxyNote");
  note.hidden = !answer.next_start;
  setText("proxyNote", answer.next_start ? msg("proxyNextStart") : "");
}

// The host's answer, read defensively: an older host may lack a field.
function readAnswer(value: Partial<ServiceProxyAnswer> | null): ServiceProxyAnswer {
  const record = value ?? {};
  return { proxy: typeof record.proxy === "string" ? record.proxy : null, next_start: record.next_start === true };
}

// The host's stored choice, shown when the settings open.
export async function syncServiceProxy(): Promise<void> {
  try {
    showAnswer(readAnswer(await invokeCmd("get_service_proxy")));
    showProblem(null);
  } catch {
    /* a host without the setting: the row keeps "directly" */
  }
}

async function store(proxy: string | null): Promise<boolean> {
  try {
    showAnswer(readAnswer(await invokeCmd("set_service_proxy", { proxy })));
    showProblem(null);
    setStatus(proxy ? msg("proxySaved", { proxy }) : msg("proxyDirect"), "ok");
    return true;
  } catch (err) {
    showProblem(failureCode(err) === "proxy_refused" ? msg("proxyBadForm") : msg("proxyNotSaved"));
    return false;
  }
}

export async function chooseProxyMode(mode: string | null): Promise<void> {
  if (mode === "direct") {
    showProblem(null);
    if (await store(null)) return;
    showMode("proxy");
    return;
  }
  showMode("proxy");
  el("proxyInput").focus();
}

export async function saveProxy(): Promise<void> {
  const checked = checkProxyText(el<HTMLInputElement>("proxyInput").value);
  if (!checked.ok) {
    showProblem(checked.problem);
    return;
  }
  await store(checked.proxy);
}

export async function findLocalProxy(): Promise<void> {
  setDisabled("proxyFindBtn", true);
  setStatus(msg("proxySearching"), "load");
  try {
    const found = await invokeCmd("find_local_proxy");
    const proxy = found && typeof found.proxy === "string" ? found.proxy : null;
    if (!proxy) {
      setStatus(msg("proxyNoneFound"), "warn");
      return;
    }
    // Offered, not yet taken: the user saves it.
    showMode("proxy");
    el<HTMLInputElement>("proxyInput").value = proxy;
    showProblem(null);
    setStatus(msg("proxyFound", { proxy }), "ok");
    $("proxySaveBtn")?.focus();
  } catch {
    setStatus(msg("proxyNoneFound"), "warn");
  } finally {
    setDisabled("proxyFindBtn", false);
  }
}
