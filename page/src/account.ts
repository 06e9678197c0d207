// Who is signed in, as the header, the dashboard and the settings' account rows show it.
import { isFilled, setShown, setText } from "./dom";
import { onSignOut } from "./session";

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

export function showUser(user: ServiceUser): void {
  setText("userDisplay", displayNameOf(user));
  setShown("userDisplay", true);
  setText("dashUser", isFilled(user.displayName) ? String(user.displayName) : "—");
  setText("dashTgId", isFilled(user.telegramId) ? String(user.telegramId) : "—");
  setAccountInfo(user);
}

onSignOut(() => {
  accountName = "—";
  accountTgId = "—";
  accountExpiry = "—";
  setShown("logoutBtn", false);
  setShown("userDisplay", false);
  setShown("setLogoutBtn", false);
});
