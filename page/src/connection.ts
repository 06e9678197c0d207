// The connection: the subscription link fetched from the service, and its hand-over to a VPN
// client by the client's URL scheme (or to the clipboard, or as a QR code for a phone).
import { friendlyError, serviceErrorCode, errorStatus } from "./api";
import { invokeCmd, openExternal, writeClipboard } from "./bridge";
import { CLASH_DOWNLOAD_URL, HIDDIFY_DOWNLOAD_URL, V2RAYN_DOWNLOAD_URL } from "./build-constants";
import { asRecord, el, errorText, isFilled, setDisabled, setText } from "./dom";
import { msg, type Message, type TextKey } from "./i18n";
import { openOutward } from "./outward";
import { qrShown, showQr } from "./qr";
import { isUnreachable } from "./reachability";
import { authedFetch, endRefusedSession, getSubscriptionUrl, onSignOut, setSubscriptionUrl } from "./session";
import { setStatus, setViewStatus } from "./status";
import { awaitProvisioning, canConnect, pushTrayState } from "./subscription";
import { showView } from "./views";

// POST /api/v1/vpn/connection
export interface ConnectionAnswer {
  subscriptionUrl?: string | null;
}

export type VpnClient = "hiddify" | "v2rayN" | "v2rayNG" | "clash";

const URL_COPY_CONFIRM_MS = 1800;
const LINK_BUTTONS = ["copyUrlBtn", "qrBtn", "hiddifyBtn", "v2rayNBtn", "v2rayNGBtn", "clashBtn"];

const VPN_SCHEMES: Record<VpnClient, (enc: string) => string> = {
  hiddify: (enc) => "hiddify://import/" + enc,
  v2rayN: (enc) => "v2rayn://install-config/?url=" + enc,
  v2rayNG: (enc) => "v2rayng://install-config/?url=" + enc,
  clash: (enc) => "clash://install-config?url=" + enc,
};

interface ClientDownload {
  url: string;
  label: TextKey;
}

// Per client: the URL scheme the host is asked about, its name, the one-line how-to-import, and
// where the desktop clients are downloaded (v2rayNG is the phone's).
const VPN_CLIENTS: Record<
  VpnClient,
  { scheme: string; label: string; howto: TextKey; download: ClientDownload | null }
> = {
  hiddify: {
    scheme: "hiddify",
    label: "Hiddify",
    howto: "howtoHiddify",
    download: { url: HIDDIFY_DOWNLOAD_URL, label: "downloadHiddify" },
  },
  v2rayN: {
    scheme: "v2rayn",
    label: "v2rayN",
    howto: "howtoV2rayN",
    download: { url: V2RAYN_DOWNLOAD_URL, label: "downloadV2rayN" },
  },
  v2rayNG: { scheme: "v2rayng", label: "v2rayNG", howto: "howtoV2rayNG", download: null },
  clash: {
    scheme: "clash",
    label: "Clash",
    howto: "howtoClash",
    download: { url: CLASH_DOWNLOAD_URL, label: "downloadClash" },
  },
};

// The download the hand-off note offers, if any.
let offeredDownload: string | null = null;

// The longest subscription link handed to a VPN client; the service's own are far shorter.
const MAX_HANDED_SUBSCRIPTION_BYTES = 4096;

let urlCopyTimer: ReturnType<typeof setTimeout> | undefined;

// The link in the form a VPN client's scheme carries it, or null when the launcher will not pass
// it on: only an https address with a host, no control characters, and a few KiB at most (a client
// would import whatever it is given).
export function handableSubscription(url: string): string | null {
  if (/[\u0000-\u001f\u007f]/.test(url)) return null;
  if (new TextEncoder().encode(url).length > MAX_HANDED_SUBSCRIPTION_BYTES) return null;
  if (!/^https:\/\/[^/?#]/i.test(url)) return null;
  try {
    if (new URL(url).protocol !== "https:") return null;
    return encodeURIComponent(url); // throws on a lone surrogate
  } catch {
    return null;
  }
}

// Says so when the service sent a link the launcher will not hand over.
function refusedLink(url: string): boolean {
  if (handableSubscription(url) !== null) return false;
  setViewStatus(msg("subscriptionLinkRefused"), "err");
  hideHandoffNote();
  return true;
}

export async function getConnection(): Promise<void> {
  setDisabled("connectBtn", true);
  setStatus(msg("fetchingLink"), "load");
  try {
    const data: ConnectionAnswer | null = asRecord(await authedFetch("/api/v1/vpn/connection", { method: "POST" }));
    setSubscriptionUrl(data && isFilled(data.subscriptionUrl) ? String(data.subscriptionUrl) : null);
    setDisabled("connectBtn", !canConnect());
    showConnected();
    setStatus(msg("linkReceived"), "ok");
    void pushTrayState();
  } catch (err) {
    if (errorText(err).includes("PROVISIONING_IN_PROGRESS")) {
      // Not a failure: the key is on its way, and the status is asked again until it is there.
      showView("view-dashboard");
      awaitProvisioning();
      return;
    }
    setDisabled("connectBtn", false);
    if (endRefusedSession(err)) return;
    // The link kept from before still serves a VPN client while the service is away.
    if (isUnreachable(err) && getSubscriptionUrl()) {
      setDisabled("connectBtn", !canConnect());
      showConnected();
      setStatus(msg("linkRemembered"), "warn");
      return;
    }
    setStatus(msg("connectFailedWith", { reason: friendlyError(err) }), "err", serviceErrorCode(err));
    if (!err || errorStatus(err) !== 401) showView("view-dashboard");
  }
}

export function maskUrl(url: string): Message {
  try {
    const parsed = new URL(url);
    return parsed.protocol + "//" + parsed.host + "/…";
  } catch {
    return msg("linkReceivedMask");
  }
}

function showConnected(): void {
  const url = getSubscriptionUrl();
  if (!url) return;
  setText("urlBox", maskUrl(url));
  el("urlBox").className = "url-box";
  LINK_BUTTONS.forEach((id) => setDisabled(id, false));
  hideHandoffNote();
  showView("view-connected");
}

// v2rayNG runs only on Android: on the desktop its button shows the QR code to scan with the phone,
// with the one-line how-to.
export async function openPhoneClient(): Promise<void> {
  const url = getSubscriptionUrl();
  if (!url || refusedLink(url)) return;
  await showQr();
  if (!qrShown()) return;
  setViewStatus(msg("qrForPhone"), "ok");
  showHandoffNote(msg("howtoV2rayNG"), null);
}

// Whether the desktop has an application for the client's scheme: true, false, or null when
// the host cannot tell (no bridge, or a host without the question).
async function vpnClientInstalled(scheme: string): Promise<boolean | null> {
  try {
    const answer = asRecord(await invokeCmd("get_vpn_clients"));
    if (answer && typeof answer[scheme] === "boolean") return answer[scheme] as boolean;
  } catch {
    /* unknown */
  }
  return null;
}

function showHandoffNote(text: Message, download: ClientDownload | null): void {
  setText("handoffText", text);
  offeredDownload = download ? download.url : null;
  if (download) setText("handoffDlBtn", msg(download.label));
  el("handoffDlBtn").hidden = !download;
  el("handoffNote").hidden = false;
}

function hideHandoffNote(): void {
  el("handoffNote").hidden = true;
  setText("handoffText", "");
  offeredDownload = null;
}

// The download link of the hand-off note: the page of the client it is about.
export async function openOfferedDownload(): Promise<void> {
  if (offeredDownload) await openOutward(offeredDownload);
}

// Every press ends with a visible result: handed over, or not installed with the next step
// (the subscription URL on the clipboard and how to import it; Hiddify's download page).
export async function openVpnClient(name: string): Promise<void> {
  const url = getSubscriptionUrl();
  if (!url) return;
  if (!Object.prototype.hasOwnProperty.call(VPN_SCHEMES, name)) return;
  const handed = handableSubscription(url);
  if (handed === null) return void refusedLink(url);
  const client = VPN_CLIENTS[name as VpnClient];
  const installed = await vpnClientInstalled(client.scheme);
  if (url !== getSubscriptionUrl()) return; // signed out or a new link while the host answered
  if (installed === false) {
    let copied = true;
    try {
      await writeClipboard(url);
    } catch {
      copied = false;
    }
    setViewStatus(msg(copied ? "clientMissing" : "clientMissingNoCopy", { app: client.label }), "warn");
    showHandoffNote(msg(client.howto), client.download);
    return;
  }
  await openExternal(VPN_SCHEMES[name as VpnClient](handed));
  if (installed) {
    setViewStatus(msg("handedOver", { app: client.label }), "ok");
    hideHandoffNote();
  } else {
    setViewStatus(msg("handedOverUnchecked", { app: client.label }), "ok");
    showHandoffNote(msg(client.howto), client.download);
  }
}

export async function copyUrl(): Promise<void> {
  const url = getSubscriptionUrl();
  if (!url) return;
  try {
    await writeClipboard(url);
  } catch (e) {
    setStatus(msg("copyFailedWith", { reason: errorText(e) }), "err");
    return;
  }
  setText("copyUrlBtn", msg("copiedShort"));
  clearTimeout(urlCopyTimer);
  urlCopyTimer = setTimeout(() => setText("copyUrlBtn", msg("copy")), URL_COPY_CONFIRM_MS);
}

onSignOut(() => {
  setText("urlBox", msg("notFetchedYet"));
  el("urlBox").className = "url-box placeholder";
  LINK_BUTTONS.forEach((id) => setDisabled(id, true));
  hideHandoffNote();
});
