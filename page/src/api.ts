// The one place that talks to the service: requests with a time limit, failures as ApiError with
// the service's error code, and the sentence a user reads for each failure.
import { API_BASE, TEST_BUILD } from "./build-constants";
import { isFilled } from "./dom";
import { msg, type Message, type TextKey } from "./i18n";

// A service request that has not been answered by then is given up, so no action spins forever.
export const REQUEST_TIMEOUT_MS = 20000;
const PING_TIMEOUT_MS = 4000;

export class ApiError extends Error {
  status: number;
  // Set on a 401 whose renewal the service refused as well, with the session it was sent under.
  sessionRefused?: boolean;
  sessionSeq?: number;
  constructor(message: string, status: number) {
    super(message);
    this.name = "ApiError";
    this.status = status;
  }
}

// The failure of a service request that got no answer within REQUEST_TIMEOUT_MS.
export class RequestTimeoutError extends Error {
  constructor() {
    super("no answer from the service within " + REQUEST_TIMEOUT_MS / 1000 + " s");
    this.name = "RequestTimeoutError";
  }
}

// No origin of the service answered (refused, unreachable, or no answer in time).
export class ServiceUnreachableError extends Error {
  constructor() {
    super("no answer from the service");
    this.name = "ServiceUnreachableError";
  }
}

export interface ApiRequest {
  method?: "GET" | "POST";
  headers?: HeadersInit;
  auth?: string | null;
  body?: unknown;
  signal?: AbortSignal;
}

// The answer's JSON (null for an empty or unreadable body); a status outside 2xx is an ApiError.
export async function apiFetch(path: string, opts?: ApiRequest): Promise<unknown> {
  const o = opts || {};
  const headers = new Headers({ "Content-Type": "application/json" });
  if (o.headers) {
    new Headers(o.headers).forEach((value, name) => headers.set(name, value));
  }
  if (o.auth) headers.set("Authorization", "Bearer " + o.auth);
  const init: RequestInit = { method: o.method || "GET", headers };
  if (o.body !== undefined && o.body !== null) init.body = JSON.stringify(o.body);
  // The time limit covers the answer's body too; a caller's own signal still cancels.
  const limit = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    limit.abort();
  }, REQUEST_TIMEOUT_MS);
  const callerSignal = o.signal;
  const passCancel = () => limit.abort(callerSignal ? callerSignal.reason : undefined);
  if (callerSignal) {
    if (callerSignal.aborted) passCancel();
    else callerSignal.addEventListener("abort", passCancel, { once: true });
  }
  init.signal = limit.signal;

  let res: Response;
  let text: string;
  try {
    res = await fetch(API_BASE + path, init);
    text = await res.text();
  } catch (err) {
    if (timedOut) throw new RequestTimeoutError();
    // A network failure, not the caller's own cancel.
    if (err instanceof TypeError) throw new ServiceUnreachableError();
    throw err;
  } finally {
    clearTimeout(timer);
    if (callerSignal) callerSignal.removeEventListener("abort", passCancel);
  }
  let data: unknown = null;
  if (text !== "") {
    try {
      data = JSON.parse(text);
    } catch {
      data = null;
    }
  }
  if (res.status < 200 || res.status > 299) {
    const body = data !== null && typeof data === "object" ? (data as { error?: unknown; message?: unknown }) : null;
    const error = body && body.error && typeof body.error === "object" ? (body.error as { code?: unknown }) : null;
    const code = error ? error.code : undefined;
    const message = body ? body.message : undefined;
    let reason: string;
    if (isFilled(code)) reason = String(code);
    else if (isFilled(message)) reason = String(message);
    else reason = "HTTP " + res.status;
    throw new ApiError(reason, res.status);
  }
  return data;
}

// How long the service's liveness check takes, in ms; null when it does not answer in time.
export async function pingService(): Promise<number | null> {
  const started = performance.now();
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(), PING_TIMEOUT_MS);
  try {
    await fetch(API_BASE + "/api/v1/health/live", { cache: "no-store", signal: ctrl.signal });
    clearTimeout(timer);
    return Math.max(1, Math.round(performance.now() - started));
  } catch {
    clearTimeout(timer);
    return null;
  }
}

// The service's error codes that have a sentence of their own (err + code in the catalogue); the
// code itself is shown beside it, smaller.
const SERVICE_ERROR_CODES = [
  "INVALID_LOGIN_KEY",
  "INTERNAL_ERROR",
  "UNAVAILABLE",
  "BAD_GATEWAY",
  "RATE_LIMITED",
  "VALIDATION_ERROR",
  "BAD_REQUEST",
  "NOT_FOUND",
  "FORBIDDEN",
  "ACCOUNT_NOT_FOUND",
  "INVALID_REFRESH_TOKEN",
  "PAYLOAD_TOO_LARGE",
] as const;
// Codes recognised anywhere in a failure's text.
const CODES_IN_TEXT = [
  "SUBSCRIPTION_NOT_ACTIVE",
  "PROVISIONING_IN_PROGRESS",
  "DEVICE_LOGIN_EXPIRED",
  "DEVICE_LOGIN_ALREADY_USED",
] as const;

// A failure of the page's own, named by its text in the catalogue.
export class PageError extends Error {
  key: TextKey;
  constructor(key: TextKey) {
    super(key);
    this.name = "PageError";
    this.key = key;
  }
}

// The service's error code a failure carries (API errors whose message is one), or "".
export function serviceErrorCode(err: unknown): string {
  if (!(err instanceof ApiError)) return "";
  const m = String(err.message);
  return /^[A-Z][A-Z0-9_]{2,63}$/.test(m) ? m : "";
}

// The HTTP status a failure carries, if it is a service answer.
export function errorStatus(err: unknown): number | undefined {
  if (err === null || typeof err !== "object") return undefined;
  const status = (err as { status?: unknown }).status;
  return typeof status === "number" ? status : undefined;
}

// What a user reads for a failure.
export function friendlyError(err: unknown): Message {
  if (err instanceof PageError) return msg(err.key);
  const message = err !== null && err !== undefined ? (err as { message?: unknown }).message : undefined;
  const m = message !== undefined && message !== null ? String(message) : "";
  const status = err !== null && err !== undefined ? (err as { status?: unknown }).status : undefined;
  const inText = CODES_IN_TEXT.find((code) => m.includes(code));
  if (inText) return msg(`err${inText}`);
  // "Load failed" is what WebKit says where Chromium says "Failed to fetch".
  if (
    m.includes("UnknownHostException") ||
    m.includes("Failed to fetch") ||
    m.includes("NetworkError") ||
    m.includes("Load failed") ||
    err instanceof RequestTimeoutError ||
    err instanceof ServiceUnreachableError
  ) {
    // The service's address is a hint for whoever tests a build, not for its users.
    return TEST_BUILD ? msg("noConnectionHint", { api: API_BASE }) : msg("noConnection");
  }
  if (status === 401) return msg("sessionExpired");
  if (status === 403) return msg("accessDenied");
  if (status === 429) return msg("tooManyRequests");
  const code = serviceErrorCode(err);
  if (code) {
    const known = (SERVICE_ERROR_CODES as readonly string[]).includes(code);
    return msg(known ? (`err${code}` as TextKey) : "errUnknownCode");
  }
  return m || msg("unknownError");
}
