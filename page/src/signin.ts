// Signing in: a one-time code confirmed in the service's Telegram bot (polled until it is), or a
// login key pasted from the bot's profile.
import { showUser, type ServiceUser } from "./account";
import { PageError, apiFetch, friendlyError, serviceErrorCode } from "./api";
import { writeClipboard } from "./bridge";
import { BOT_USERNAME } from "./build-constants";
import { deviceRegistration } from "./device";
import { asRecord, el, errorText, firstFilled, isFilled, setDisabled, setShown, setText } from "./dom";
import { msg } from "./i18n";
import { openOutward } from "./outward";
import {
  adoptTokens,
  codeUsed,
  currentSeq,
  dropSession,
  getDeviceToken,
  getLoginCode,
  onSignOut,
  setLoginCode,
} from "./session";
import { setStatus } from "./status";
import { loadVpnStatus } from "./subscription";
import { showView } from "./views";

// POST /api/v1/auth/device/start
export interface DeviceStartAnswer {
  token?: string | null;
  code?: string | null;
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

const POLL_INTERVAL_MS = 2500;
const POLL_ATTEMPTS = 30;
const CODE_COPY_CONFIRM_MS = 1800;
const CODE_PLACEHOLDER = "——————";

let pollTimer: ReturnType<typeof setInterval> | null = null;
let pollsLeft = 0;
let codeHintTimer: ReturnType<typeof setTimeout> | undefined;

export function pollState(): { timer: ReturnType<typeof setInterval> | null; left: number } {
  return { timer: pollTimer, left: pollsLeft };
}

function stopPoll(): void {
  if (pollTimer !== null) {
    clearInterval(pollTimer);
    pollTimer = null;
  }
}

export async function startLogin(): Promise<void> {
  stopPoll();
  dropSession();
  setShown("logoutBtn", false);
  setShown("userDisplay", false);
  showView("view-login");
  setStatus(msg("creatingCode"), "load");
  setDisabled("startBtn2", true);
  const seq = currentSeq();
  try {
    const data: DeviceStartAnswer | null = asRecord(
      await apiFetch("/api/v1/auth/device/start", {
        method: "POST",
        body: await deviceRegistration(),
      }),
    );
    if (seq !== currentSeq()) return;
    const code = data && isFilled(data.code) ? String(data.code) : null;
    setLoginCode(data && isFilled(data.token) ? String(data.token) : null, code);
    const box = el("codeDisplay");
    box.textContent = code === null ? "" : code;
    box.className = "code-display";
    setText("copyHint", msg("clickCodeToCopy"));
    setDisabled("pollBtn", false);
    if (BOT_USERNAME) setShown("deeplinkRow", true);
    setStatus(msg("awaitingConfirmation"), "warn");
    pollsLeft = POLL_ATTEMPTS;
    stopPoll();
    pollTimer = setInterval(autoPoll, POLL_INTERVAL_MS);
  } catch (err) {
    if (seq === currentSeq()) setStatus(msg("errorWith", { reason: friendlyError(err) }), "err", serviceErrorCode(err));
  } finally {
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
  onLoginSuccess(data.user);
  return true;
}

async function autoPoll(): Promise<void> {
  const seq = currentSeq();
  try {
    if (await doPoll()) return;
    if (seq !== currentSeq()) return;
    pollsLeft -= 1;
    if (pollsLeft <= 0) {
      stopPoll();
      setStatus(msg("pollTimedOut"), "warn");
    }
  } catch (err) {
    if (seq !== currentSeq()) return;
    if (errorText(err).includes("DEVICE_LOGIN_EXPIRED")) {
      stopPoll();
      setStatus(msg("codeExpiredRestart"), "warn");
    }
    // anything else (no connection, other errors) leaves polling running and uncounted
  }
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
    return;
  }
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
    if (seq === currentSeq()) setStatus(msg("errorWith", { reason: friendlyError(err) }), "err", serviceErrorCode(err));
  }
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
// stays, so «Проверить» still works if the user comes back).
export function leaveLogin(): void {
  stopPoll();
  setStatus(msg("welcome"));
  showView("view-idle");
}

onSignOut(() => {
  stopPoll();
  el<HTMLInputElement>("loginKeyInput").value = "";
  const box = el("codeDisplay");
  box.textContent = CODE_PLACEHOLDER;
  box.className = "code-display placeholder";
  setText("copyHint", msg("pressSignIn"));
  setShown("deeplinkRow", true);
  setDisabled("pollBtn", true);
});
