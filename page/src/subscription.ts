// The subscription as the dashboard shows it: state, end date and days left, renewal, the tray's
// tooltip, and the status answer that feeds them and the reminders.
import { loadProfile, setAccountExpiry, showRememberedUser } from "./account";
import { RequestTimeoutError, friendlyError, pingService, serviceErrorCode } from "./api";
import { invokeCmd } from "./bridge";
import { asOfText, calendarDaysUntil, daysLeftText, formatExpiry } from "./days-left";
import { openOutward } from "./outward";
import { BOT_USERNAME, RENEW_URL } from "./build-constants";
import { $, asRecord, el, isFilled, setShown, setText } from "./dom";
import { msg, render, type Message, type TextKey } from "./i18n";
import { refreshOriginList } from "./service-reach";
import { authedFetch, currentSeq, endRefusedSession, getSubscriptionUrl, onSignOut, signedIn } from "./session";
import { ANSWER_WITHIN_MS, isUnreachable, markAway, markReachable } from "./reachability";
import { setStatus } from "./status";
import { checkReminders, handOverNothing, stopReminders } from "./reminders";
import { loadLastStatus, saveLastStatus } from "./storage";

export type SubscriptionState = "NONE" | "PROVISIONING" | "ACTIVE" | "TRIALING" | "SUSPENDED" | "EXPIRED";

// GET /api/v1/vpn/status: the fields the page reads.
export interface VpnStatusAnswer {
  state?: SubscriptionState | string | null;
  expiresAt?: string | number | null;
  devicesUsed?: number | null;
  deviceLimit?: number | null;
  region?: string | null;
}

// While the service prepares the key, the status is asked again this often.
const PROVISIONING_RETRY_MS = 10000;
// How many coming midnights' tooltips the host is given.
const TOOLTIP_DAYS_AHEAD = 14;

const STATES = ["NONE", "PROVISIONING", "ACTIVE", "TRIALING", "SUSPENDED", "EXPIRED"];
// The states a subscription can be renewed from.
const RENEWABLE_STATES = ["NONE", "TRIALING", "EXPIRED"];
// The states whose way forward is the bot: a first subscription (the site may be the blocked one)
// and a suspended one (the bot says why).
const BOT_STATES = ["NONE", "SUSPENDED"];
// The last status answer the dashboard shows: its state and end (ms since 1970, or null).
let subscriptionState: string | null = null;
let subscriptionEndsAt: number | null = null;
let provisioningTimer: ReturnType<typeof setTimeout> | null = null;
// What the last status load made of the connect button: a finished connection request leaves
// it as that load set it, so the dashboard is usable again on the way back.
let connectAllowed = true;
// Whether the subscription's end date shown on the dashboard lies in the past.
let expiryPast = false;
// The end as the service sent it, so a language switch can write the date again.
let expiryValue: unknown = null;
// When the remembered status shown was the service's (ms since 1970), or null when it is live.
let shownAsOf: number | null = null;

export interface Period {
  state: string | null;
  endsAt: number | null;
}

export function period(): Period {
  return { state: subscriptionState, endsAt: subscriptionEndsAt };
}

export function canConnect(): boolean {
  return connectAllowed;
}

// The state's label on the dashboard (the service's own word for a state the page does not know).
function stateLabel(state: string): Message {
  return STATES.includes(state) ? msg(`state${state}` as TextKey) : state || "—";
}

export function renderDaysLeft(): void {
  const node = $("vpnDaysLeft");
  if (!node) return;
  if (subscriptionEndsAt === null || subscriptionState === "NONE") {
    node.textContent = "";
    node.style.display = "none";
    return;
  }
  const days = calendarDaysUntil(subscriptionEndsAt, Date.now());
  node.textContent = render(daysLeftText(days));
  node.className = "days-left" + (days < 0 ? " ended" : days <= 3 ? " soon" : "");
  node.style.display = "";
}

export function renderExpiryLabel(): void {
  setText("vpnExpiryLabel", msg(expiryPast ? "expiredLabel" : "expiresLabel"));
}

function setPrimary(id: string, primary: boolean): void {
  const btn = el(id);
  btn.classList.toggle("btn-primary", primary);
  btn.classList.toggle("btn-ghost", !primary);
}

// Where connecting is impossible the way forward is the main button, not the disabled connect.
function renderRenew(): void {
  const state = signedIn() ? (subscriptionState ?? "") : "";
  const renewable = RENEWABLE_STATES.includes(state);
  const viaBot = !!BOT_USERNAME && BOT_STATES.includes(state);
  setShown("renewBtn", renewable);
  setShown("renewBotBtn", viaBot && state === "NONE");
  setShown("askBotBtn", viaBot && state === "SUSPENDED");
  el("suspendedNote").hidden = state !== "SUSPENDED";
  setPrimary("renewBotBtn", true);
  setPrimary("askBotBtn", true);
  setPrimary("renewBtn", !(viaBot && state === "NONE"));
  setPrimary("connectBtn", !(renewable || state === "SUSPENDED"));
}

function botUrl(start: string | null): string {
  return "https://t.me/" + BOT_USERNAME + (start ? "?start=" + start : "");
}

// Each way to renew says where it went: the browser or Telegram opened beside the launcher.
export async function openRenewal(via: "site" | "bot" | "ask"): Promise<void> {
  const url = via === "site" ? RENEW_URL : botUrl(via === "bot" ? "renew" : null);
  if (await openOutward(url)) setStatus(msg(via === "site" ? "renewSiteOpened" : "renewBotOpened"), "ok");
}

// The tray's tooltip at a given time: the state and the days left then.
function trayTooltip(at: number): string {
  let tooltip = "Zelvo VPN";
  if (signedIn() && subscriptionState) {
    const known = STATES.includes(subscriptionState);
    tooltip += " — " + (known ? render(msg(`trayState${subscriptionState}` as TextKey)) : subscriptionState);
    if (subscriptionEndsAt !== null && subscriptionState !== "NONE") {
      tooltip += ", " + render(daysLeftText(calendarDaysUntil(subscriptionEndsAt, at)));
    }
  }
  return tooltip;
}

// The tooltips of the coming midnights, so the host moves the days left on while the page is away.
function tooltipsAhead(now: number): { from: number; tooltip: string }[] {
  if (!signedIn() || subscriptionEndsAt === null || !subscriptionState || subscriptionState === "NONE") return [];
  const ahead: { from: number; tooltip: string }[] = [];
  const midnight = new Date(now);
  for (let day = 1; day <= TOOLTIP_DAYS_AHEAD; day++) {
    midnight.setHours(24, 0, 0, 0);
    ahead.push({ from: midnight.getTime(), tooltip: trayTooltip(midnight.getTime()) });
  }
  return ahead;
}

// Tells the host what its tray shows: the state and days left, the copy item, the menu's language.
// Said from the start, so the menu speaks the page's language before any status is known.
export async function pushTrayState(): Promise<void> {
  const now = Date.now();
  const link = getSubscriptionUrl();
  try {
    await invokeCmd("set_tray_state", {
      tooltip: trayTooltip(now),
      link: signedIn() && link ? link : null,
      show_label: render(msg("trayShow")),
      copy_label: render(msg("trayCopy")),
      quit_label: render(msg("trayQuit")),
    });
  } catch {
    return; // a host without a tray keeps its own
  }
  try {
    await invokeCmd("set_tray_tooltips_ahead", { tooltips: tooltipsAhead(now) });
  } catch {
    /* a host that cannot keep them: the page updates the tooltip at its next status */
  }
}

function stopProvisioningRetry(): void {
  if (provisioningTimer !== null) clearTimeout(provisioningTimer);
  provisioningTimer = null;
}

// The service is still preparing the key: say so and ask again by itself.
export function awaitProvisioning(): void {
  setStatus(msg("keyPreparing"), "load");
  stopProvisioningRetry();
  const seq = currentSeq();
  provisioningTimer = setTimeout(() => {
    provisioningTimer = null;
    if (seq === currentSeq()) void loadVpnStatus();
  }, PROVISIONING_RETRY_MS);
}

export function provisioningPending(): boolean {
  return provisioningTimer !== null;
}

function clearSubscriptionPeriod(): void {
  subscriptionState = null;
  shownAsOf = null;
  expiryValue = null;
  renderAsOf();
  subscriptionEndsAt = null;
  stopProvisioningRetry();
  stopReminders();
  renderDaysLeft();
  renderRenew();
}

async function probePing(): Promise<void> {
  setText("vpnPing", "…");
  const { ms } = await pingService();
  setText("vpnPing", ms === null ? "—" : ms + " ms");
}

export function renderAsOf(): void {
  const note = el("statusAsOf");
  note.hidden = shownAsOf === null;
  setText("statusAsOf", shownAsOf === null ? "" : msg("asOf", { when: asOfText(shownAsOf) }));
}

export function renderExpiry(): void {
  const expiry = formatExpiry(expiryValue);
  setAccountExpiry(expiry);
  setText("vpnExpiry", expiry);
  setText("setSubExpiry", expiry);
}

// Shows a status answer (the service's, or the remembered one) on the dashboard; its state.
function showStatusFields(s: VpnStatusAnswer): { state: string; label: Message } {
  const state = isFilled(s.state) ? String(s.state) : "";
  const label = stateLabel(state);
  setText("vpnState", label);
  const ends = isFilled(s.expiresAt) ? new Date(s.expiresAt as string | number).getTime() : NaN;
  expiryPast = state === "EXPIRED" || (!Number.isNaN(ends) && ends <= Date.now());
  expiryValue = s.expiresAt;
  renderExpiryLabel();
  renderExpiry();
  subscriptionState = state;
  subscriptionEndsAt = Number.isNaN(ends) ? null : ends;
  stopProvisioningRetry();
  renderDaysLeft();
  renderRenew();
  void pushTrayState();
  void checkReminders(period, () => void loadVpnStatus({ quiet: true }));

  const used = s.devicesUsed === undefined || s.devicesUsed === null ? "—" : String(s.devicesUsed);
  const limit = s.deviceLimit === undefined || s.deviceLimit === null ? "—" : String(s.deviceLimit);
  setText("vpnDevices", used + " / " + limit);
  setText("vpnRegion", isFilled(s.region) ? String(s.region).toUpperCase() : msg("regionAuto"));

  // While the key is being prepared there is nothing to connect to yet: the page waits for it.
  const live = state === "ACTIVE";
  connectAllowed = live;
  const btn = el<HTMLButtonElement>("connectBtn");
  btn.disabled = !live;
  btn.classList.toggle("is-live", live);
  return { state, label };
}

// The status and profile last given by the service, shown dated; false when there are none.
export function showRememberedStatus(): boolean {
  const last = loadLastStatus();
  if (!last || !last.status) return false;
  showStatusFields(last.status as VpnStatusAnswer);
  if (last.user) showRememberedUser(last.user);
  setText("vpnPing", "—");
  shownAsOf = last.at;
  renderAsOf();
  return true;
}

// The service does not answer: what is remembered stays usable, and the page looks again by itself.
function showAway(err: unknown): void {
  if (showRememberedStatus() && shownAsOf !== null) {
    setStatus(msg("serviceAwayRemembered", { when: asOfText(shownAsOf) }), "warn");
  } else if (isUnreachable(err)) {
    // Its sentence already names the way forward (a proxy, «Повторить»); the page still looks again.
    setStatus(msg("statusLoadFailed", { reason: msg("serviceUnreachable") }), "err");
  } else {
    setStatus(msg("statusLoadFailedRetrying", { reason: friendlyError(err) }), "err");
  }
}

// `quiet`: a look the page takes by itself (a reminder's time): the status line stays as it is.
export async function loadVpnStatus(opts?: { quiet?: boolean }): Promise<void> {
  const quiet = !!(opts && opts.quiet);
  const seq = currentSeq();
  // Unanswered for a while: the user is told (and shown what is remembered) while the request goes on.
  const slow = quiet
    ? null
    : setTimeout(() => {
        if (seq === currentSeq()) showAway(new RequestTimeoutError());
      }, ANSWER_WITHIN_MS);
  try {
    const data = await authedFetch("/api/v1/vpn/status");
    if (seq !== currentSeq()) return;
    markReachable();
    const s: VpnStatusAnswer = asRecord(data) ?? {};
    saveLastStatus(s as Record<string, unknown>);
    shownAsOf = null;
    renderAsOf();
    const { state, label } = showStatusFields(s);
    void refreshOriginList();
    void probePing();
    if (quiet) return;
    if (state === "ACTIVE") setStatus(msg("statusActive"), "ok");
    else if (state === "PROVISIONING") awaitProvisioning();
    else if (state === "NONE") setStatus(msg("statusNone"), "warn");
    else if (state === "EXPIRED") setStatus(msg("statusExpired"), "warn");
    else if (state === "TRIALING") setStatus(msg("statusTrial"), "warn");
    else setStatus(msg("statusOther", { state: label }), "warn");
  } catch (err) {
    if (endRefusedSession(err)) return;
    if (seq !== currentSeq()) return;
    if (isUnreachable(err)) {
      markAway(() => void refreshEverything());
      if (!quiet) showAway(err);
      else void checkReminders(period, () => void loadVpnStatus({ quiet: true }));
      return;
    }
    // A reminder that is due is not lost to a failed look: it goes by the end last known.
    if (quiet) return void checkReminders(period, () => void loadVpnStatus({ quiet: true }));
    setStatus(msg("statusLoadFailed", { reason: friendlyError(err) }), "err", serviceErrorCode(err));
  } finally {
    if (slow !== null) clearTimeout(slow);
  }
}

// The profile and the status together: a look that finds the service back refreshes both.
export async function refreshEverything(): Promise<void> {
  await Promise.all([loadProfile(), loadVpnStatus()]);
}

export function refreshStatus(): Promise<void> {
  setStatus(msg("refreshingStatus"), "load");
  return refreshEverything();
}

export { probePing };

onSignOut(() => {
  clearSubscriptionPeriod();
  void handOverNothing();
  void pushTrayState();
});
