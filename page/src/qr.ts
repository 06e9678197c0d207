// The subscription link as a QR code over the window, for a phone to scan.
import { invokeCmd } from "./bridge";
import { el, errorText } from "./dom";
import { msg } from "./i18n";
import { getSubscriptionUrl, onSignOut } from "./session";
import { setStatus } from "./status";

// The focus to give back when the code is closed.
let qrReturnFocus: Element | null = null;

export async function showQr(): Promise<void> {
  const url = getSubscriptionUrl();
  if (!url) return;
  let svg: unknown;
  try {
    svg = await invokeCmd("get_subscription_qr", { text: url });
  } catch (err) {
    setStatus(msg("qrFailed", { reason: errorText(err) }), "err");
    return;
  }
  if (url !== getSubscriptionUrl() || typeof svg !== "string") return;
  el<HTMLImageElement>("qrImage").src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
  qrReturnFocus = document.activeElement;
  el("app").inert = true;
  const overlay = el("qrOverlay");
  overlay.hidden = false;
  overlay.focus();
}

export function qrShown(): boolean {
  return !el("qrOverlay").hidden;
}

export function closeQr(): void {
  if (!qrShown()) return;
  el("qrOverlay").hidden = true;
  el("qrImage").removeAttribute("src");
  el("app").inert = false;
  const back = qrReturnFocus as HTMLElement | null;
  qrReturnFocus = null;
  if (back && typeof back.focus === "function") back.focus();
}

onSignOut(closeQr);
