// Whether the service answers. Once a request found it away, the page looks again by itself (soon,
// then less often), and at once when the network comes back or the window is shown again.
import { RequestTimeoutError, ServiceUnreachableError } from "./api";
import { onSignOut } from "./session";

const RETRY_DELAYS_MS = [5000, 10000, 20000, 40000, 60000];
// How long a user waits on a request before being told the service does not answer.
export const ANSWER_WITHIN_MS = 7000;

let away = false;
let attempt = 0;
let retryTimer: ReturnType<typeof setTimeout> | null = null;
let retryAction: (() => void) | null = null;

// A failure that says nothing about the request, only that the service could not be reached.
export function isUnreachable(err: unknown): boolean {
  return err instanceof ServiceUnreachableError || err instanceof RequestTimeoutError;
}

// A signal for a request that is given up, as the service being unreachable, unless answered in
// time; `done` ends the wait.
export function answerWithin(ms: number = ANSWER_WITHIN_MS): { signal: AbortSignal; done: () => void } {
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(new ServiceUnreachableError([])), ms);
  return { signal: ctrl.signal, done: () => clearTimeout(timer) };
}

export function serviceAway(): boolean {
  return away;
}

function stopRetry(): void {
  if (retryTimer !== null) clearTimeout(retryTimer);
  retryTimer = null;
}

// The service did not answer: `retry` runs after the next delay of the back-off.
export function markAway(retry: () => void): void {
  away = true;
  retryAction = retry;
  stopRetry();
  const delay = RETRY_DELAYS_MS[Math.min(attempt, RETRY_DELAYS_MS.length - 1)];
  attempt++;
  retryTimer = setTimeout(() => {
    retryTimer = null;
    retry();
  }, delay);
}

export function markReachable(): void {
  away = false;
  attempt = 0;
  retryAction = null;
  stopRetry();
}

// Looks again now, if the service was away.
export function retryNow(): void {
  if (!away || !retryAction) return;
  stopRetry();
  retryAction();
}

onSignOut(markReachable);
