// The settings view: account rows, referral link, the host's tray and autostart switches, the
// theme and the language.
import { account, writeAccountRows } from "./account";
import { invokeCmd, writeClipboard } from "./bridge";
import { $, asRecord, el, errorText, isFilled, setShown, setText } from "./dom";
import { msg, setLang, syncSeg, type Message } from "./i18n";
import { showServiceOrigin } from "./service-reach";
import { authedFetch, currentSeq, endRefusedSession, signedIn } from "./session";
import { syncServiceProxy } from "./service-proxy";
import { setStatus } from "./status";
import { LANG_KEY, THEME_KEY, TRAY_KEY, TRAY_UNLOAD_KEY, storeGet, storeSet, type StoredTheme } from "./storage";
import { checkUpdate } from "./update";
import { showView } from "./views";

// GET /api/v1/referrals
export interface ReferralsAnswer {
  link?: string | null;
  code?: string | null;
  invitedCount?: number | null;
  confirmedPurchases?: number | null;
}

const TGID_COPY_CONFIRM_MS = 1400;

let referralLink = "";
let tgIdCopyTimer: ReturnType<typeof setTimeout> | undefined;

function runsOnWindows(): boolean {
  return /Windows/i.test(String(navigator.userAgent));
}

export function autostartLabel(): Message {
  return msg(runsOnWindows() ? "autostartWindows" : "autostartLogin");
}

export function renderAutostartLabel(): void {
  setText("autostartLabel", autostartLabel());
}

export function applyTheme(theme: string | null): void {
  const value: StoredTheme = theme === "light" ? "light" : "dark";
  document.documentElement.setAttribute("data-theme", value);
  storeSet(THEME_KEY, value);
  syncSeg("#themeSeg", "data-theme-val", value);
}

// The stored theme and language (defaults for whatever cannot be read).
export function initPrefs(): void {
  applyTheme(storeGet(THEME_KEY) || "dark");
  setLang(storeGet(LANG_KEY) || "ru");
}

export function openSettings(): void {
  writeAccountRows();
  setShown("setLogoutBtn", signedIn());
  showView("view-settings");
  void checkUpdate({ fromSettings: true });
  void loadReferral();
  void syncSystemToggles();
  void showServiceOrigin();
  void syncServiceProxy();
}

async function loadReferral(): Promise<void> {
  if (!signedIn()) {
    referralLink = "";
    setText("refLinkPreview", msg("signInToSeeLink"));
    setText("refStats", "");
    return;
  }
  const seq = currentSeq();
  try {
    const data = await authedFetch("/api/v1/referrals");
    if (seq !== currentSeq()) return;
    const d: ReferralsAnswer = asRecord(data) ?? {};
    referralLink = isFilled(d.link) ? String(d.link) : "";
    setText("refLinkPreview", referralLink || (isFilled(d.code) ? String(d.code) : "—"));
    const invited = d.invitedCount === undefined || d.invitedCount === null ? 0 : d.invitedCount;
    const bought = d.confirmedPurchases === undefined || d.confirmedPurchases === null ? 0 : d.confirmedPurchases;
    setText("refStats", msg("referralStats", { invited: String(invited), bought: String(bought) }));
  } catch (err) {
    if (endRefusedSession(err) || seq !== currentSeq()) return;
    setText("refLinkPreview", msg("loadFailed"));
    setText("refStats", "");
  }
}

export async function copyReferral(): Promise<void> {
  if (!referralLink) await loadReferral();
  if (!referralLink) {
    setStatus(msg("referralUnavailable"), "warn");
    return;
  }
  const link = referralLink;
  try {
    await writeClipboard(link);
    setStatus(msg("referralCopied"), "ok");
  } catch {
    setStatus(link, "ok");
  }
}

function setToggle(id: string, isOn: boolean): void {
  const node = $(id);
  if (!node) return;
  node.classList.toggle("on", isOn);
  node.setAttribute("aria-pressed", isOn ? "true" : "false");
}

function toggleIsOn(id: string): boolean {
  const node = $(id);
  return !!node && node.classList.contains("on");
}

async function syncSystemToggles(): Promise<void> {
  try {
    setToggle("trayToggle", (await invokeCmd("get_minimize_to_tray")) === true);
  } catch {
    /* keeps its look */
  }
  try {
    setToggle("autostartToggle", (await invokeCmd("get_autostart")) === true);
  } catch {
    /* keeps its look */
  }
  // Without a tray the window cannot hide behind an icon: the row says what closing does instead.
  let trayAvailable = true;
  try {
    trayAvailable = (await invokeCmd("get_tray_available")) !== false;
  } catch {
    /* a host that cannot tell has a tray */
  }
  setText("trayNote", trayAvailable ? "" : msg("noTray"));
  el("trayNote").hidden = trayAvailable;
}

export async function toggleTray(): Promise<void> {
  const next = !toggleIsOn("trayToggle");
  setToggle("trayToggle", next);
  try {
    await invokeCmd("set_minimize_to_tray", { enabled: next });
  } catch {
    /* the look stays as chosen */
  }
  storeSet(TRAY_KEY, next ? "1" : "0");
}

// The host's flag starts on at every start; the choice the user stored is handed back to it.
export function applyStoredTrayChoice(): void {
  const stored = storeGet(TRAY_KEY);
  if (stored !== "0" && stored !== "1") return;
  const enabled = stored === "1";
  setToggle("trayToggle", enabled);
  invokeCmd("set_minimize_to_tray", { enabled }).catch(() => {
    /* the host keeps its flag */
  });
}

// Freeing memory in the tray: on by default after 5 minutes; the choice is the user's, kept here and
// handed to the host at every start.
const UNLOAD_DELAYS = [1, 5, 15, 60];
const DEFAULT_UNLOAD_MINUTES = 5;

function storedUnloading(): { enabled: boolean; minutes: number } {
  const stored = storeGet(TRAY_UNLOAD_KEY);
  if (stored === "off") return { enabled: false, minutes: DEFAULT_UNLOAD_MINUTES };
  const minutes = Number(stored);
  return { enabled: true, minutes: UNLOAD_DELAYS.includes(minutes) ? minutes : DEFAULT_UNLOAD_MINUTES };
}

function showUnloading(choice: { enabled: boolean; minutes: number }): void {
  setToggle("unloadToggle", choice.enabled);
  el<HTMLSelectElement>("unloadDelay").value = String(choice.minutes);
  el<HTMLSelectElement>("unloadDelay").disabled = !choice.enabled;
}

async function handUnloading(choice: { enabled: boolean; minutes: number }): Promise<void> {
  await invokeCmd("set_tray_unloading", { enabled: choice.enabled, delay_minutes: choice.minutes });
}

export function applyStoredUnloading(): void {
  const choice = storedUnloading();
  showUnloading(choice);
  handUnloading(choice).catch(() => {
    /* a host that keeps its page loaded */
  });
}

export async function changeUnloading(change: { toggle?: boolean }): Promise<void> {
  const enabled = change.toggle ? !toggleIsOn("unloadToggle") : toggleIsOn("unloadToggle");
  const minutes = Number(el<HTMLSelectElement>("unloadDelay").value) || DEFAULT_UNLOAD_MINUTES;
  const choice = { enabled, minutes };
  showUnloading(choice);
  storeSet(TRAY_UNLOAD_KEY, enabled ? String(minutes) : "off");
  try {
    await handUnloading(choice);
    setStatus(enabled ? msg("unloadOn", { minutes: String(minutes) }) : msg("unloadOff"), "ok");
  } catch {
    /* the choice is kept for a host that can */
  }
}

export async function toggleAutostart(): Promise<void> {
  const next = !toggleIsOn("autostartToggle");
  try {
    await invokeCmd("set_autostart", { enabled: next });
    setToggle("autostartToggle", next);
    setStatus(msg(next ? "autostartOn" : "autostartOff"), "ok");
  } catch (err) {
    setStatus(msg("autostartFailedWith", { reason: errorText(err) }), "err");
  }
}

export async function copyTelegramId(): Promise<void> {
  const id = account().tgId;
  if (!id || id === "—") return;
  try {
    await writeClipboard(id);
  } catch {
    /* confirmed anyway */
  }
  setText("setCopyTgId", msg("copied"));
  clearTimeout(tgIdCopyTimer);
  tgIdCopyTimer = setTimeout(() => setText("setCopyTgId", account().tgId), TGID_COPY_CONFIRM_MS);
}
