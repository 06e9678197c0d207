// Who is signed in, as the header, the dashboard and the settings' account rows show it.
import { asRecord, isFilled, setShown, setText } from "./dom";
import { authedFetch, currentSeq, onSignOut } from "./session";
import { saveLastUser } from "./storage";

// The profile fields the page reads from the service (/api/v1/me and sign-in answers).
export interface ServiceUser {
  displayName?: string | null;
  telegramId?: string | number | null;
}

let accountName = "—";
let accountTgId = "—";
let accountExpiry = "—";

export function account(): { name: string; tgId: string; expiry: string } {
  return { name: accountName, tgId: accountTgId, expiry: accountExpiry };
}

export function displayNameOf(user: ServiceUser): string {
  if (isFilled(user.displayName)) return String(user.displayName);
  return "TG " + (isFilled(user.telegramId) ? String(user.telegramId) : "");
}

export function writeAccountRows(): void {
  setText("setUserName", accountName);
  setText("setCopyTgId", accountTgId);
  setText("setSubExpiry", accountExpiry);
}

export function setAccountInfo(user?: ServiceUser | null, expiryText?: string): void {
  if (user && typeof user === "object") {
    accountName = displayNameOf(user);
    accountTgId = user.telegramId !== undefined && user.telegramId !== null ? String(user.telegramId) : "—";
  }
  if (expiryText !== undefined) accountExpiry = expiryText ? String(expiryText) : "—";
  writeAccountRows();
}

// The subscription's end as the settings show it (the dashboard writes its own row).
export function setAccountExpiry(expiryText: string): void {
  accountExpiry = expiryText;
}

// Shows the profile the service just gave, and remembers it for when the service is away.
export function showUser(user: ServiceUser): void {
  showRememberedUser(user);
  saveLastUser(user);
}

// Shows a profile without remembering it (the remembered one itself).
export function showRememberedUser(user: ServiceUser): void {
  setText("userDisplay", displayNameOf(user));
  setShown("userDisplay", true);
  setText("dashUser", isFilled(user.displayName) ? String(user.displayName) : "—");
  setText("dashTgId", isFilled(user.telegramId) ? String(user.telegramId) : "—");
  setAccountInfo(user);
}

// GET /api/v1/me: the profile of the session; a failure leaves what is shown (the status load
// reports it).
export async function loadProfile(): Promise<void> {
  const seq = currentSeq();
  try {
    const user = asRecord(await authedFetch("/api/v1/me"));
    if (user && seq === currentSeq()) showUser(user);
  } catch {
    /* the status load reports a dead session or an absent service */
  }
}

onSignOut(() => {
  accountName = "—";
  accountTgId = "—";
  accountExpiry = "—";
  setShown("logoutBtn", false);
  setShown("userDisplay", false);
  setShown("setLogoutBtn", false);
});
