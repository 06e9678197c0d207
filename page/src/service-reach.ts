// Reaching the service: the «Повторить» action beside the status line while no origin answers, the
// settings row naming the origin in use with its health figure, and the service's signed origin list
// (checked by the host, fetched at most once a day after a status load).
import { apiFetch, findAnsweringOrigin, onReachChange, pingService } from "./api";
import { invokeCmd } from "./bridge";
import { asRecord, on, setShown, setText } from "./dom";
import { msg } from "./i18n";
import { setListedOrigins } from "./origins";
import { signedIn } from "./session";
import { setStatus } from "./status";
import { ORIGINS_CHECKED_KEY, storeGet, storeSet } from "./storage";

const ORIGIN_LIST_INTERVAL_MS = 24 * 60 * 60 * 1000;

// What the Retry action does once an origin answers again (the signed-in page loads its status).
let retryLoad: () => Promise<void> = async () => {};

export function initServiceReach(reload: () => Promise<void>): void {
  retryLoad = reload;
  onReachChange((reached) => setShown("statusRetryBtn", !reached));
  on("statusRetryBtn", "click", () => void retryService());
  void takeListedOrigins();
}

export async function retryService(): Promise<void> {
  setShown("statusRetryBtn", false);
  setStatus(msg("serviceChecking"), "load");
  const origin = await findAnsweringOrigin();
  if (origin === null) {
    setStatus(msg("serviceUnreachable"), "err");
    setShown("statusRetryBtn", true);
    return;
  }
  if (signedIn()) await retryLoad();
  else setStatus(msg("serviceBack"), "ok");
}

// The settings row: which origin the page uses and how long its liveness check takes.
export async function showServiceOrigin(): Promise<void> {
  setText("setServiceHealth", "…");
  const { origin, ms } = await pingService();
  setText("setServiceOrigin", origin.replace(/^https:\/\//, ""));
  setText("setServiceHealth", ms === null ? msg("serviceNoAnswer") : ms + " ms");
}

// The origins of a list the host verified earlier.
async function takeListedOrigins(): Promise<void> {
  try {
    const answer = await invokeCmd("get_service_origins");
    setListedOrigins(answer.origins);
  } catch {
    /* a host without the list: the built-in origins only */
  }
}

// After a status load: the service's signed origin list, at most once a day, handed to the host,
// which keeps it only when it verifies.
export async function refreshOriginList(now = Date.now()): Promise<void> {
  const last = Number(storeGet(ORIGINS_CHECKED_KEY));
  if (Number.isFinite(last) && last > 0 && now - last < ORIGIN_LIST_INTERVAL_MS && last <= now) return;
  storeSet(ORIGINS_CHECKED_KEY, String(now));
  try {
    const data = asRecord(await apiFetch("/api/v1/origins"));
    if (!data || typeof data.statement !== "string" || typeof data.signature !== "string") return;
    const accepted = await invokeCmd("accept_service_origins", {
      statement: data.statement,
      signature: data.signature,
    });
    setListedOrigins(accepted.origins);
  } catch {
    /* no list, an older one, or one the host refused: the origins stay as they were */
  }
}
