// The one place that talks to the service: requests sent to the service's preferred origin and,
// when one gives no HTTP answer at all, to the next; failures as ApiError with the service's error
// code, and the sentence a user reads for each failure.
import { API_BASE, TEST_BUILD } from "./build-constants";
import { isFilled } from "./dom";
import { msg, type Message, type TextKey } from "./i18n";
import { noteAnsweringOrigin, originAnswered, preferredOrigin, rememberedOrigin, serviceOrigins } from "./origins";

// An answer whose body has not arrived by then is given up, so no action spins forever.
export const REQUEST_TIMEOUT_MS = 20000;
// An origin that has not sent the answer's headers by then counts as not answering.
export const CONNECT_DEADLINE_MS = 4000;
// Trying further origins stops this long after the first try, so the user hears within 10 s that
// nothing answers.
export const NO_ANSWER_BUDGET_MS = 9000;
const PING_TIMEOUT_MS = 4000;
const HEALTH_PATH = "/api/v1/health/live";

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

// The failure of a request whose answer began but did not end within REQUEST_TIMEOUT_MS.
export class RequestTimeoutError extends Error {
  constructor() {
    super("no answer from the service within " + REQUEST_TIMEOUT_MS / 1000 + " s");
    this.name = "RequestTimeoutError";
  }
}

// No origin of the service gave an HTTP answer (refused, reset, TLS or DNS failure, or silence past
// the connect deadline): the service is down or blocked on this network.
export class ServiceUnreachableError extends Error {
  origins: string[];
  constructor(origins: string[]) {
    super("no answer from the service at " + origins.join(", "));
    this.name = "ServiceUnreachableError";
    this.origins = origins;
  }
}

export interface ApiRequest {
  method?: "GET" | "POST";
  headers?: HeadersInit;
  auth?: string | null;
  body?: unknown;
  signal?: AbortSignal;
}

interface Answer {
  res: Response;
  text: string;
}

// One try at one origin; null when it gave no HTTP answer within `deadlineMs`. Once the headers are
// in, the origin has answered: a body that fails or stalls is that request's failure, not the origin's.
async function tryOrigin(
  origin: string,
  path: string,
  init: RequestInit,
  deadlineMs: number,
  callerSignal: AbortSignal | undefined,
): Promise<Answer | null> {
  const limit = new AbortController();
  let timedOut = false;
  const connectTimer = setTimeout(() => limit.abort(), deadlineMs);
  let bodyTimer: ReturnType<typeof setTimeout> | undefined;
  const passCancel = () => limit.abort(callerSignal ? callerSignal.reason : undefined);
  if (callerSignal) {
    if (callerSignal.aborted) passCancel();
    else callerSignal.addEventListener("abort", passCancel, { once: true });
  }
  try {
    let res: Response;
    try {
      res = await fetch(origin + path, { ...init, signal: limit.signal });
    } catch (err) {
      if (callerSignal && callerSignal.aborted) throw err;
      return null;
    }
    clearTimeout(connectTimer);
    bodyTimer = setTimeout(() => {
      timedOut = true;
      limit.abort();
    }, REQUEST_TIMEOUT_MS);
    try {
      return { res, text: await res.text() };
    } catch (err) {
      if (timedOut) throw new RequestTimeoutError();
      throw err;
    }
  } finally {
    clearTimeout(connectTimer);
    clearTimeout(bodyTimer);
    if (callerSignal) callerSignal.removeEventListener("abort", passCancel);
  }
}

// The first of `origins` whose health check gives an HTTP answer within the connect deadline, all
// asked at once; null when none does.
function firstAnswering(origins: string[]): Promise<string | null> {
  const limit = new AbortController();
  return new Promise<string | null>((resolve) => {
    let pending = origins.length;
    const timer = setTimeout(() => limit.abort(), CONNECT_DEADLINE_MS);
    const settle = (winner: string | null) => {
      clearTimeout(timer);
      limit.abort();
      resolve(winner);
    };
    if (pending === 0) settle(null);
    for (const origin of origins) {
      fetch(origin + HEALTH_PATH, { cache: "no-store", signal: limit.signal }).then(
        () => settle(origin),
        () => {
          pending -= 1;
          if (pending === 0) settle(null);
        },
      );
    }
  });
}

// Who hears whether the service was reached: true after any HTTP answer, false when no origin gave one.
const reachListeners: ((reached: boolean) => void)[] = [];
export function onReachChange(listener: (reached: boolean) => void): void {
  reachListeners.push(listener);
}
function tellReach(reached: boolean): void {
  for (const listener of reachListeners) listener(reached);
}

function answeredBy(origin: string, answer: Answer): Answer {
  noteAnsweringOrigin(origin);
  tellReach(true);
  return answer;
}

function unreachable(tried: string[]): ServiceUnreachableError {
  tellReach(false);
  return new ServiceUnreachableError(tried);
}

// Asks every origin at once; the first that answers becomes the preferred one. Null when none does.
export async function findAnsweringOrigin(): Promise<string | null> {
  const winner = await firstAnswering(serviceOrigins());
  if (winner !== null) {
    noteAnsweringOrigin(winner);
    tellReach(true);
  }
  return winner;
}

// Calls at start-up share one probe when the remembered origin fails.
let startupProbe: Promise<string | null> | null = null;

// Sends the request to the preferred origin and, while none answers, on to the next. At start-up a
// remembered origin that does not answer sends the question to every origin at once instead.
async function reachService(path: string, init: RequestInit, signal: AbortSignal | undefined): Promise<Answer> {
  const started = Date.now();
  const first = preferredOrigin();
  const atStartup = !originAnswered() && rememberedOrigin() === first;
  const tried = [first];
  const answer = await tryOrigin(first, path, init, CONNECT_DEADLINE_MS, signal);
  if (answer) return answeredBy(first, answer);
  if (atStartup) {
    if (!startupProbe) {
      startupProbe = firstAnswering(serviceOrigins()).finally(() => {
        startupProbe = null;
      });
    }
    const winner = await startupProbe;
    if (winner !== null) {
      if (winner !== first) tried.push(winner);
      const again = await tryOrigin(winner, path, init, CONNECT_DEADLINE_MS, signal);
      if (again) return answeredBy(winner, again);
    }
    throw unreachable(tried);
  }
  for (const origin of serviceOrigins()) {
    if (origin === first) continue;
    const left = started + NO_ANSWER_BUDGET_MS - Date.now();
    if (left <= 0) break;
    tried.push(origin);
    const next = await tryOrigin(origin, path, init, Math.min(CONNECT_DEADLINE_MS, left), signal);
    if (next) return answeredBy(origin, next);
  }
  throw unreachable(tried);
}

// The answer's JSON (null for an empty or unreadable body); a status outside 2xx is an ApiError.
// Any HTTP answer, error statuses included, is the service's: only silence moves to another origin.
export async function apiFetch(path: string, opts?: ApiRequest): Promise<unknown> {
  const o = opts || {};
  const headers = new Headers({ "Content-Type": "application/json" });
  if (o.headers) {
    new Headers(o.headers).forEach((value, name) => headers.set(name, value));
  }
  if (o.auth) headers.set("Authorization", "Bearer " + o.auth);
  const init: RequestInit = { method: o.method || "GET", headers };
  if (o.body !== undefined && o.body !== null) init.body = JSON.stringify(o.body);

  const { res, text } = await reachService(path, init, o.signal);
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

// The origin in use and how long its liveness check takes, in ms (null when it does not answer in time).
export async function pingService(): Promise<{ origin: string; ms: number | null }> {
  const origin = preferredOrigin();
  const started = performance.now();
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(), PING_TIMEOUT_MS);
  try {
    await fetch(origin + HEALTH_PATH, { cache: "no-store", signal: ctrl.signal });
    return { origin, ms: Math.max(1, Math.round(performance.now() - started)) };
  } catch {
    return { origin, ms: null };
  } finally {
    clearTimeout(timer);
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
  if (err instanceof ServiceUnreachableError) return msg("serviceUnreachable");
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
