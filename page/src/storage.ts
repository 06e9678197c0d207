// The page's records in local storage (zvpn_*). Storage that cannot be used (a web view without
// it, a denied profile) reads as empty and ignores writes: the page works on without memory.
import { asRecord, isFilled } from "./dom";

export const SESSION_KEY = "zvpn_v2_session";
export const THEME_KEY = "zvpn_theme";
export const LANG_KEY = "zvpn_lang";
export const TRAY_KEY = "zvpn_tray";
// Whether the window leaves memory while in the tray: "off", or the minutes it waits first.
export const TRAY_UNLOAD_KEY = "zvpn_tray_unload";
// The last status and profile the service gave, shown dated while it cannot be reached.
export const LAST_STATUS_KEY = "zvpn_last_status";
// The service origin that last answered, tried first from then on.
export const API_ORIGIN_KEY = "zvpn_api_origin";
// When the service's origin list was last fetched (ms since 1970, as text).
export const ORIGINS_CHECKED_KEY = "zvpn_origins_checked";
// Which end-of-subscription reminders were shown, for which subscription period.
export const REMINDER_KEY = "zvpn_reminders";

// zvpn_v2_session: the signed-in session's token pair, and the subscription link fetched under it
// (kept with the tokens, so a user whose VPN client needs it again has it while the service is away).
export interface StoredSession {
  accessToken: string;
  refreshToken: string | null;
  subscriptionUrl?: string | null;
}

// zvpn_last_status: the subscription's status fields and the profile as last answered, and when
// (ms since 1970) the status was.
export interface StoredStatus {
  at: number;
  status: Record<string, unknown> | null;
  user: { displayName: string | null; telegramId: string | null } | null;
}

// zvpn_reminders: the period (the end, ms since 1970, as text) and the reminder ids shown for it.
export interface StoredReminders {
  period: string;
  sent: string[];
}

// zvpn_theme, zvpn_lang and zvpn_tray hold one word each.
export type StoredTheme = "dark" | "light";
export type StoredTrayChoice = "0" | "1";

export function storeGet(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function storeSet(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    /* storage unavailable */
  }
}

export function storeRemove(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    /* storage unavailable */
  }
}

function parsed(key: string): unknown {
  const raw = storeGet(key);
  if (raw === null) return null;
  try {
    return JSON.parse(raw);
  } catch {
    return null;
  }
}

// The stored session, or null when there is none with an access token.
export function loadSession(): StoredSession | null {
  const record = asRecord(parsed(SESSION_KEY));
  if (!record || !isFilled(record.accessToken)) return null;
  return {
    accessToken: String(record.accessToken),
    refreshToken: isFilled(record.refreshToken) ? String(record.refreshToken) : null,
    subscriptionUrl:
      typeof record.subscriptionUrl === "string" && record.subscriptionUrl ? record.subscriptionUrl : null,
  };
}

export function saveSession(record: {
  accessToken: string | null;
  refreshToken: string | null;
  subscriptionUrl?: string | null;
}): void {
  const stored: Record<string, string | null> = {
    accessToken: record.accessToken,
    refreshToken: isFilled(record.refreshToken) ? record.refreshToken : null,
  };
  if (isFilled(record.subscriptionUrl)) stored.subscriptionUrl = record.subscriptionUrl ?? null;
  storeSet(SESSION_KEY, JSON.stringify(stored));
}

// The session and everything remembered under it.
export function clearSession(): void {
  storeRemove(SESSION_KEY);
  storeRemove(LAST_STATUS_KEY);
}

export function loadLastStatus(): StoredStatus | null {
  const record = asRecord(parsed(LAST_STATUS_KEY));
  if (!record || typeof record.at !== "number" || !Number.isFinite(record.at)) return null;
  const user = asRecord(record.user);
  return {
    at: record.at,
    status: asRecord(record.status),
    user: user
      ? {
          displayName: isFilled(user.displayName) ? String(user.displayName) : null,
          telegramId: isFilled(user.telegramId) ? String(user.telegramId) : null,
        }
      : null,
  };
}

// Remembers the status answer as of now, keeping the profile.
export function saveLastStatus(status: Record<string, unknown>): void {
  const previous = loadLastStatus();
  storeSet(LAST_STATUS_KEY, JSON.stringify({ at: Date.now(), status, user: previous ? previous.user : null }));
}

// Remembers the profile, keeping the status and its time.
export function saveLastUser(user: { displayName?: unknown; telegramId?: unknown }): void {
  const previous = loadLastStatus();
  storeSet(
    LAST_STATUS_KEY,
    JSON.stringify({
      at: previous ? previous.at : Date.now(),
      status: previous ? previous.status : null,
      user: {
        displayName: isFilled(user.displayName) ? String(user.displayName) : null,
        telegramId: isFilled(user.telegramId) ? String(user.telegramId) : null,
      },
    }),
  );
}

export function loadReminders(): StoredReminders | null {
  const record = asRecord(parsed(REMINDER_KEY));
  if (!record || typeof record.period !== "string" || !Array.isArray(record.sent)) return null;
  return { period: record.period, sent: record.sent.filter((id): id is string => typeof id === "string") };
}

export function saveReminders(record: StoredReminders): void {
  storeSet(REMINDER_KEY, JSON.stringify(record));
}
