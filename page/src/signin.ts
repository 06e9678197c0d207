// Signing in: a one-time code confirmed in the service's Telegram bot (polled until it is), or a
// login key pasted from the bot's profile.
import { showUser, type ServiceUser } from "./account";
import { PageError, apiFetch, friendlyError, serviceErrorCode } from "./api";
import { writeClipboard } from "./bridge";
import { BOT_USERNAME } from "./build-constants";
import { deviceRegistration } from "./device";
import { asRecord, el, errorText, firstFilled, isFilled, setDisabled, setShown, setText } from "./dom";
import { msg, type Message } from "./i18n";
import { openOutward } from "./outward";
import {
  adoptTokens,
  codeUsed,
  currentSeq,
  dropSession,
  getAccessToken,
  getDeviceToken,
  getLoginCode,
  onSignOut,
  setLoginCode,
} from "./session";
import { answerWithin } from "./reachability";
import { setStatus } from "./status";
import { loadVpnStatus } from "./subscription";
import { showView } from "./views";

// POST /api/v1/auth/device/start
export interface DeviceStartAnswer {
  token?: string | null;
  code?: string | null;
  expiresIn?: number | null; // seconds
}

// The token pair as the service sends it (inside `tokens`, or beside the other fields).
export interface TokenPair {
  accessToken?: string | null;
  refreshToken?: string | null;
}

// POST /api/v1/auth/device/poll
export interface DevicePollAnswer {
  status?: "PENDING" | "CONSUMED" | string;
  tokens?: TokenPair | null;
  user?: ServiceUser | null;
}

// POST /api/v1/auth/login-key and POST /api/v1/auth/refresh
export interface TokensAnswer extends TokenPair {
  tokens?: TokenPair | null;
  user?: ServiceUser | null;
}

// The code is checked every 2.5 s for its first minute, then less often, for as long as it is valid.
const POLL_INTERVAL_MS = 2500;
const POLL_BACKOFF_AFTER_MS = 60 * 1000;
const POLL_LATER_INTERVAL_MS = 5000;
const POLL_LATEST_INTERVAL_MS = 10000;
const POLL_LATEST_AFTER_MS = 3 * 60 * 1000;
// How long a code is valid when the service does not say (the status line announces 10 minutes),
// and the longest the page believes it may be.
const CODE_LIFETIME_MS = 10 * 60 * 1000;
const CODE_LIFETIME_MAX_MS = 30 * 60 * 1000;
const CODE_COPY_CONFIRM_MS = 1800;
const CODE_PLACEHOLDER = "——————";

let pollTimer: ReturnType<typeof setTimeout> | null = null;
// The session a check is out for: one at a time per code (a new code's checks do not wait for an
// old one's answer).
let pollInFlight: number | null = null;
let codeIssuedAt = 0;
let codeExpiresAt = 0;
let codeHintTimer: ReturnType<typeof setTimeout> | undefined;

export function pollState(): { timer: ReturnType<typeof setTimeout> | null; expiresAt: number } {
  return { timer: pollTimer, expiresAt: codeExpiresAt };
}

function stopPoll(): void {
  if (pollTimer !== null) {
    clearTimeout(pollTimer);
    pollTimer = null;
  }
}

// Whether the code on screen can still be confirmed.
function codeStillValid(): boolean {
  return getDeviceToken() !== null && Date.now() < codeExpiresAt;
}

function nextPollDelay(): number {
  const age = Date.now() - codeIssuedAt;
  const interval =
    age < POLL_BACKOFF_AFTER_MS
      ? POLL_INTERVAL_MS
      : age < POLL_LATEST_AFTER_MS
        ? POLL_LATER_INTERVAL_MS
        : POLL_LATEST_INTERVAL_MS;
  // The last check falls on the code's end, so an expiry is told when it happens.
  return Math.max(0, Math.min(interval, codeExpiresAt - Date.now()));
}

function schedulePoll(): void {
  stopPoll();
  pollTimer = setTimeout(() => {
    pollTimer = null;
    void autoPoll();
  }, nextPollDelay());
}

function lifetimeOf(data: DeviceStartAnswer | null): number {
  const seconds = data ? Number(data.expiresIn) : NaN;
  if (!Number.isFinite(seconds) || seconds <= 0) return CODE_LIFETIME_MS;
  return Math.min(seconds * 1000, CODE_LIFETIME_MAX_MS);
}

// From the welcome view a code that is still valid is shown again and checked at once: it may
// have been confirmed in the bot meanwhile, and a new one would make that confirmation worthless.
export async function resumeOrStartLogin(): Promise<void> {
  if (!codeStillValid() || getAccessToken() !== null) return startLogin();
  showView("view-login");
  setStatus(msg("awaitingConfirmation"), "warn");
  stopPoll();
  await autoPoll();
}

export async function startLogin(): Promise<void> {
  stopPoll();
  dropSession();
  codeExpiresAt = 0;
  setShown("logoutBtn", false);
  setShown("userDisplay", false);
  showView("view-login");
  setStatus(msg("creatingCode"), "load");
  setDisabled("startBtn2", true);
  const seq = currentSeq();
  const deadline = answerWithin();
  try {
    const data: DeviceStartAnswer | null = asRecord(
      await apiFetch("/api/v1/auth/device/start", {
        method: "POST",
        body: await deviceRegistration(),
        signal: deadline.signal,
      }),
    );
    if (seq !== currentSeq()) return;
    const code = data && isFilled(data.code) ? String(data.code) : null;
    setLoginCode(data && isFilled(data.token) ? String(data.token) : null, code);
    codeIssuedAt = Date.now();
    codeExpiresAt = codeIssuedAt + lifetimeOf(data);
    const box = el("codeDisplay");
    box.textContent = code === null ? "" : code;
    box.className = "code-display";
    setText("copyHint", msg("clickCodeToCopy"));
    setDisabled("pollBtn", false);
    if (BOT_USERNAME) setShown("deeplinkRow", true);
    setStatus(msg("awaitingConfirmation"), "warn");
    schedulePoll();
  } catch (err) {
    if (seq === currentSeq()) setStatus(msg("errorWith", { reason: friendlyError(err) }), "err", serviceErrorCode(err));
  } finally {
    deadline.done();
    setDisabled("startBtn2", false);
  }
}

async function doPoll(): Promise<boolean> {
  const token = getDeviceToken();
  if (!token) return false;
  const seq = currentSeq();
  const data: DevicePollAnswer | null = asRecord(
    await apiFetch("/api/v1/auth/device/poll", { method: "POST", body: { token } }),
  );
  // The code was given up while this poll was out: its answer must not sign anybody in.
  if (seq !== currentSeq()) return false;
  const tokens: TokenPair | null = data ? asRecord(data.tokens) : null;
  if (!data || data.status !== "CONSUMED" || !tokens || !isFilled(tokens.accessToken)) return false;
  codeUsed();
  adoptTokens(String(tokens.accessToken), isFilled(tokens.refreshToken) ? String(tokens.refreshToken) : null);
  stopPoll();
  codeExpiresAt = 0;
  onLoginSuccess(data.user);
  return true;
}

// The code has run out: say so, and offer a new one.
function codeExpired(): void {
  stopPoll();
  codeExpiresAt = 0;
  el("codeDisplay").className = "code-display expired";
  setStatus(msg("codeExpiredRestart"), "warn");
}

async function autoPoll(): Promise<void> {
  const seq = currentSeq();
  if (pollInFlight === seq) return;
  pollInFlight = seq;
  try {
    if (await doPoll()) return;
    if (seq !== currentSeq()) return;
    if (Date.now() >= codeExpiresAt) codeExpired();
    else schedulePoll();
  } catch (err) {
    if (seq !== currentSeq()) return;
    if (errorText(err).includes("DEVICE_LOGIN_EXPIRED") || Date.now() >= codeExpiresAt) {
      codeExpired();
      return;
    }
    // anything else (no connection, other errors) leaves polling running
    schedulePoll();
  } finally {
    if (pollInFlight === seq) pollInFlight = null;
  }
}

// Checks the code at once (the window came back into view: the user may just have confirmed it
// in Telegram); the regular checks go on from there.
export async function checkNow(): Promise<void> {
  if (!codeStillValid() || pollTimer === null || pollInFlight === currentSeq()) return;
  stopPoll();
  await autoPoll();
}

export async function pollManual(): Promise<void> {
  setDisabled("pollBtn", true);
  const seq = currentSeq();
  let signedIn = false;
  try {
    signedIn = await doPoll();
    if (!signedIn && seq === currentSeq()) {
      const code = getLoginCode();
      setStatus(msg("codeNotConfirmed", { code: code || msg("codeWord") }), "warn");
    }
  } catch (err) {
    if (seq === currentSeq())
      setStatus(msg("checkFailedWith", { reason: friendlyError(err) }), "err", serviceErrorCode(err));
  }
  // After a sign-out or a new code the login form belongs to that action.
  if (signedIn || seq === currentSeq()) setDisabled("pollBtn", false);
}

export function telegramBotUrl(withCode: boolean): string {
  let url = "https://t.me/" + BOT_USERNAME;
  const code = getLoginCode();
  if (withCode && code) url += "?start=login_" + code;
  return url;
}

export function openTelegram(): void {
  if (!BOT_USERNAME) return;
  void openOutward(telegramBotUrl(true));
}

export async function loginWithKey(): Promise<void> {
  const input = el<HTMLInputElement>("loginKeyInput");
  const key = input.value.trim();
  if (!key) {
    setStatus(msg("pasteKey"), "warn");
    showKeyError(msg("pasteKey"));
    return;
  }
  showKeyError(null);
  stopPoll();
  dropSession();
  setStatus(msg("checkingKey"), "load");
  const seq = currentSeq();
  try {
    const data = await apiFetch("/api/v1/auth/login-key", { method: "POST", body: { key } });
    if (seq !== currentSeq()) return;
    const d: TokensAnswer = asRecord(data) ?? {};
    const tokens: TokenPair = asRecord(d.tokens) ?? {};
    const at = firstFilled(tokens.accessToken, d.accessToken);
    if (!at) throw new PageError("noToken");
    adoptTokens(at, firstFilled(tokens.refreshToken, d.refreshToken));
    // The key is a credential: it does not stay on screen once it has done its work.
    input.value = "";
    onLoginSuccess(d.user);
  } catch (err) {
    if (seq !== currentSeq()) return;
    setStatus(msg("errorWith", { reason: friendlyError(err) }), "err", serviceErrorCode(err));
    showKeyError(friendlyError(err));
  }
}

// The key's own failure, under the key field (which names it as its description); null clears it.
export function showKeyError(text: Message | null): void {
  const box = el("loginKeyError");
  setText("loginKeyError", text ?? "");
  box.hidden = text === null;
  el("loginKeyInput").setAttribute("aria-invalid", text === null ? "false" : "true");
}

function onLoginSuccess(user: unknown): void {
  setShown("deeplinkRow", false);
  const profile = asRecord(user);
  if (profile) showUser(profile);
  setShown("logoutBtn", true);
  setStatus(msg("signedIn"), "ok");
  showView("view-dashboard");
  void loadVpnStatus();
}

export async function copyCode(): Promise<void> {
  const code = getLoginCode();
  if (!code) return;
  try {
    await writeClipboard(code);
  } catch {
    /* the hint confirms anyway */
  }
  setText("copyHint", msg("codeCopied"));
  clearTimeout(codeHintTimer);
  codeHintTimer = setTimeout(() => setText("copyHint", msg("clickCodeToCopy")), CODE_COPY_CONFIRM_MS);
}

// Back from the sign-in view to the welcome view: automatic polling of the code stops (the code
// stays: «Войти через Telegram» shows it again while it is valid).
export function leaveLogin(): void {
  stopPoll();
  setStatus(msg("welcome"));
  showView("view-idle");
}

onSignOut(() => {
  stopPoll();
  codeExpiresAt = 0;
  el<HTMLInputElement>("loginKeyInput").value = "";
  showKeyError(null);
  const box = el("codeDisplay");
  box.textContent = CODE_PLACEHOLDER;
  box.className = "code-display placeholder";
  setText("copyHint", msg("pressSignIn"));
  setShown("deeplinkRow", true);
  setDisabled("pollBtn", true);
});
