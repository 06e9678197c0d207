// The service's origins the page may call, in the order they are tried, and the one tried first:
// the origin that last answered (remembered across starts), else the build's API base.
import { API_BASE, API_MIRRORS } from "./build-constants";
import { API_ORIGIN_KEY, storeGet, storeSet } from "./storage";

// Origins of the service's signed list, as the host verified and stored it.
let listedOrigins: string[] = [];
// The origin that answered in this run, if any.
let answeredOrigin: string | null = null;

export function isHttpsOrigin(text: string): boolean {
  return /^https:\/\/(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(:[0-9]{1,5})?$/.test(text);
}

// The built-in origins first, then the listed ones not among them.
export function serviceOrigins(): string[] {
  const all = [API_BASE, ...API_MIRRORS];
  for (const origin of listedOrigins) if (!all.includes(origin)) all.push(origin);
  return all;
}

export function setListedOrigins(origins: readonly string[]): void {
  listedOrigins = origins.filter(isHttpsOrigin);
}

// The remembered origin when it is still one of the service's.
export function rememberedOrigin(): string | null {
  const stored = storeGet(API_ORIGIN_KEY);
  return stored !== null && serviceOrigins().includes(stored) ? stored : null;
}

export function preferredOrigin(): string {
  return answeredOrigin ?? rememberedOrigin() ?? API_BASE;
}

// Whether an origin has answered since the page started.
export function originAnswered(): boolean {
  return answeredOrigin !== null;
}

export function noteAnsweringOrigin(origin: string): void {
  answeredOrigin = origin;
  if (storeGet(API_ORIGIN_KEY) !== origin) storeSet(API_ORIGIN_KEY, origin);
}
