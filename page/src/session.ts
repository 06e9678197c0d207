// The signed-in session: its tokens, the code being confirmed, the subscription link fetched under
// it, the renewal of the token pair, and the sign-out that every other part resets itself on.
import { ApiError, apiFetch, errorStatus, type ApiRequest } from "./api";
import { asRecord, firstFilled } from "./dom";
import { msg } from "./i18n";
import { setStatus } from "./status";
import { clearSession, loadSession, saveSession } from "./storage";
import { showView } from "./views";

let accessToken: string | null = null;
let refreshToken: string | null = null;
let deviceToken: string | null = null;
let loginCode: string | null = null;
let subscriptionUrl: string | null = null;

// Bumped whenever the session variables are dropped (new code, key sign-in, sign-out) and when a
// code has been used up. Every sign-in, refresh and profile answer remembers the value it was
// sent under; an answer that comes back under another value belongs to a sign-in the user has
// left and is dropped, so it can never sign anybody in or bring back a session.
let sessionSeq = 0;

const signOutHandlers: Array<() => void> = [];

export function getAccessToken(): string | null {
  return accessToken;
}
export function getRefreshToken(): string | null {
  return refreshToken;
}
export function getDeviceToken(): string | null {
  return deviceToken;
}
export function getLoginCode(): string | null {
  return loginCode;
}
export function getSubscriptionUrl(): string | null {
  return subscriptionUrl;
}
// The link is kept with the tokens.
export function setSubscriptionUrl(url: string | null): void {
  subscriptionUrl = url;
  if (accessToken) saveSession({ accessToken, refreshToken, subscriptionUrl });
}
export function currentSeq(): number {
  return sessionSeq;
}
export function signedIn(): boolean {
  return !!accessToken;
}

// A code to confirm in the bot, and the device token its confirmation is polled with.
export function setLoginCode(token: string | null, code: string | null): void {
  deviceToken = token;
  loginCode = code;
}

// Takes a token pair as the session's and stores it.
export function adoptTokens(access: string, refresh: string | null): void {
  accessToken = access;
  refreshToken = refresh;
  saveSession({ accessToken, refreshToken, subscriptionUrl });
}

// The session stored by an earlier run, taken as the current one; false when there is none.
export function restoreSession(): boolean {
  const record = loadSession();
  if (!record) return false;
  accessToken = record.accessToken;
  refreshToken = record.refreshToken;
  subscriptionUrl = record.subscriptionUrl ?? null;
  return true;
}

// The code was used up: answers of overlapping polls are stale from here on.
export function codeUsed(): void {
  sessionSeq++;
}

export function clearSessionVars(): void {
  accessToken = null;
  refreshToken = null;
  deviceToken = null;
  loginCode = null;
  subscriptionUrl = null;
  sessionSeq++;
}

// Drops any session, stored one included, before a new sign-in.
export function dropSession(): void {
  clearSessionVars();
  clearSession();
}

// Runs `reset` at every sign-out, in the order of registration.
export function onSignOut(reset: () => void): void {
  signOutHandlers.push(reset);
}

// Signs out here and tells the service (it does not wait for that), then lets each part reset.
export function signOut(): void {
  if (accessToken && refreshToken) {
    apiFetch("/api/v1/auth/logout", { method: "POST", auth: accessToken, body: { refreshToken } }).catch(() => {
      /* the local sign-out does not depend on it */
    });
  }
  clearSessionVars();
  clearSession();
  for (const reset of signOutHandlers) reset();
}

// Renews the token pair: "ok" when renewed and saved; "refused" when there is nothing to renew
// with or the service turned the refresh token down (a 4xx answer); "failed" otherwise (no
// answer, a server error, an empty answer), which says nothing about the session itself.
export async function refreshSession(): Promise<"ok" | "refused" | "failed"> {
  if (!refreshToken) return "refused";
  const seq = sessionSeq;
  try {
    const data = asRecord(await apiFetch("/api/v1/auth/refresh", { method: "POST", body: { refreshToken } }));
    if (!data) return "failed";
    // The session was left while the refresh was out: do not bring it back.
    if (seq !== sessionSeq) return "failed";
    const tokens = asRecord(data.tokens) ?? {};
    accessToken = firstFilled(tokens.accessToken, data.accessToken, accessToken);
    refreshToken = firstFilled(tokens.refreshToken, data.refreshToken, refreshToken);
    saveSession({ accessToken, refreshToken, subscriptionUrl });
    return "ok";
  } catch (e) {
    const status = errorStatus(e);
    return status !== undefined && status >= 400 && status < 500 ? "refused" : "failed";
  }
}

export async function tryRefresh(): Promise<boolean> {
  return (await refreshSession()) === "ok";
}

// A 401 whose renewal the service refused as well carries `sessionRefused` and the session it
// was sent under, for the caller to end that session (endRefusedSession).
export async function authedFetch(path: string, opts?: ApiRequest): Promise<unknown> {
  const o: ApiRequest = Object.assign({}, opts || {});
  o.auth = accessToken;
  const seq = sessionSeq;
  try {
    return await apiFetch(path, o);
  } catch (err) {
    if (errorStatus(err) !== 401) throw err;
    const outcome = await refreshSession();
    if (outcome === "refused" && err instanceof ApiError) {
      err.sessionRefused = true;
      err.sessionSeq = seq;
    }
    if (outcome !== "ok") throw err;
    return await apiFetch(path, Object.assign({}, o, { auth: accessToken }));
  }
}

// The user's sign-out: back on the welcome view.
export function logout(): void {
  signOut();
  setStatus(msg("signedOut"));
  showView("view-idle");
}

// A session that the service refuses, renewal included, cannot come back: its tokens are
// dropped and the user is back on the welcome view with the reason. True when `err` was such a
// refusal (whether or not this call was the one that ended the session); the caller then shows
// nothing of its own.
export function endRefusedSession(err: unknown): boolean {
  if (!(err instanceof ApiError) || !err.sessionRefused) return false;
  if (err.sessionSeq === sessionSeq && accessToken) {
    clearSessionVars(); // no tokens left, so the sign-out sends no request
    logout();
    setStatus(msg("sessionExpired"), "warn");
  }
  return true;
}
