// The launcher's own updates: the service's latest release for this platform, the banner and the
// settings row that offer it, and the host's download-verify-install with its progress.
import { apiFetch } from "./api";
import {
  failureCode,
  invokeCmd,
  openExternal,
  revealInFolder,
  type UpdateProgress,
  type UpdateRelease,
} from "./bridge";
import { APP_VERSION, DOWNLOAD_PAGE_URL } from "./build-constants";
import { $, asRecord, el, errorText, isFilled, setShown, setText } from "./dom";
import { msg, t, type TextKey } from "./i18n";
import { setStatus } from "./status";
import { semverGt } from "./version";

// GET /api/v1/downloads/latest?platform=…
export interface LatestReleaseAnswer {
  version?: string | null;
  fileUrl?: string | null;
  size?: number | string | null;
  sha256?: string | null;
  signature?: string | null;
  product?: string | null;
}

const UPDATE_PROGRESS_POLL_MS = 250;

// The platform whose releases this program installs, as the host names it; "WINDOWS" without a host.
let releasePlatformPromise: Promise<string> | null = null;
// The last result shown in the settings update row, so a language switch can show it again.
let updateStatusShown: { key: TextKey; suffix: string } | null = null;
let pendingUpdateUrl: string | null = null;
let pendingUpdateRelease: UpdateRelease | null = null;
let updateRunning = false;
// The verified package the desktop had no application for, kept for the user to install.
let keptPackage: string | null = null;

export function pendingUpdate(): { url: string | null; release: UpdateRelease | null } {
  return { url: pendingUpdateUrl, release: pendingUpdateRelease };
}

// Whether the host refused the release itself (so it must not reach the user by another road).
export function isUpdateRefusal(err: unknown): boolean {
  return failureCode(err) === "update_refused";
}

function releasePlatform(): Promise<string> {
  if (!releasePlatformPromise) {
    releasePlatformPromise = invokeCmd("get_platform")
      .then((p) => (typeof p === "string" && /^[A-Z]{1,20}$/.test(p) ? p : "WINDOWS"))
      .catch(() => "WINDOWS");
  }
  return releasePlatformPromise;
}

export function renderUpdateStatus(): void {
  renderUpdateOffer();
  if (!updateStatusShown) return;
  setText("setUpdateStatus", t(updateStatusShown.key) + updateStatusShown.suffix);
}

// The banner and the settings row that offer the pending release, in the current language (the
// banner shows the download's progress instead while it runs).
function renderUpdateOffer(): void {
  const version = pendingUpdateRelease ? pendingUpdateRelease.version : "";
  if (!version) return;
  if (!updateRunning) setText("updateText", t("updateAvailable") + " " + version + " (v" + APP_VERSION + ")");
  setText("setInstallLabel", t("updateAvailable") + " " + version);
}

function showUpdateStatus(key: TextKey, suffix?: string): void {
  updateStatusShown = { key, suffix: suffix || "" };
  renderUpdateStatus();
}

export async function checkUpdate(opts?: { fromSettings?: boolean }): Promise<void> {
  const fromSettings = !!(opts && opts.fromSettings);
  if (fromSettings) showUpdateStatus("checkingUpdates");
  let data: unknown;
  try {
    const platform = await releasePlatform();
    data = await apiFetch("/api/v1/downloads/latest?platform=" + encodeURIComponent(platform));
  } catch {
    if (fromSettings) showUpdateStatus("updateFailed");
    return;
  }
  const d: LatestReleaseAnswer = asRecord(data) ?? {};
  const version = isFilled(d.version) ? String(d.version) : "";
  const fileUrl = isFilled(d.fileUrl) ? String(d.fileUrl) : "";
  if (version && fileUrl && semverGt(version, APP_VERSION)) {
    // What the host checks against the signed release statement; parts the service left out stay out.
    const release: UpdateRelease = { version };
    if (typeof d.size === "number" && Number.isSafeInteger(d.size) && d.size >= 0) release.size = d.size;
    if (typeof d.sha256 === "string" && d.sha256 !== "") release.sha256 = d.sha256;
    if (typeof d.signature === "string" && d.signature !== "") release.signature = d.signature;
    if (typeof d.product === "string" && d.product !== "") release.product = d.product;
    pendingUpdateUrl = fileUrl;
    pendingUpdateRelease = release;
    renderUpdateOffer();
    el("updateBtn").onclick = () => void runUpdateInstall(fileUrl, release);
    el("updateBanner").classList.add("show");
    showUpdateStatus("updateAvailable", " " + version);
    setShown("setInstallRow", true);
  } else {
    pendingUpdateUrl = null;
    pendingUpdateRelease = null;
    el("updateBanner").classList.remove("show");
    showUpdateStatus("upToDate");
    setShown("setInstallRow", false);
  }
}

function setUpdateButtonsDisabled(disabled: boolean): void {
  for (const id of ["updateBtn", "setInstallBtn"]) {
    const btn = $(id) as HTMLButtonElement | null;
    if (btn) btn.disabled = disabled;
  }
}

function megabytesText(bytes: number): string {
  return (bytes / 1048576).toFixed(1) + " " + t("megabytes");
}

// The banner follows the host's download: bytes and percent, then the installing line.
function showUpdateProgress(p: UpdateProgress | null): void {
  if (!p || typeof p !== "object") return;
  if (p.phase === "installing") {
    setText("updateText", t("updateInstallingNow"));
  } else if (p.phase === "downloading" && typeof p.total === "number" && p.total > 0) {
    const received = Math.min(Math.max(Number(p.received) || 0, 0), p.total);
    const percent = Math.floor((received * 100) / p.total);
    setText(
      "updateText",
      t("updateDownloading") + ": " + megabytesText(received) + " / " + megabytesText(p.total) + " (" + percent + "%)",
    );
  }
}

function isHttpsUrl(url: string): boolean {
  try {
    return new URL(url).protocol === "https:";
  } catch {
    return false;
  }
}

async function keptPackagePath(): Promise<string | null> {
  try {
    const p = await invokeCmd("get_update_progress");
    return p && typeof p.package === "string" && p.package !== "" ? p.package : null;
  } catch {
    return null;
  }
}

function showKeptPackage(path: string | null): void {
  keptPackage = path;
  setShown("updateRevealBtn", path !== null);
  setShown("updatePageBtn", path !== null);
}

// «Показать файл»: the kept package in its folder; the download page when the folder cannot be shown.
export async function revealKeptPackage(): Promise<void> {
  if (keptPackage === null) return;
  try {
    await revealInFolder(keptPackage);
  } catch (err) {
    setStatus(errorText(err), "err");
  }
}

export function openDownloadPage(): void {
  if (isHttpsUrl(DOWNLOAD_PAGE_URL)) void openExternal(DOWNLOAD_PAGE_URL);
}

export async function runUpdateInstall(url: string | null, release: UpdateRelease | null): Promise<void> {
  if (!url || updateRunning) return;
  updateRunning = true;
  setUpdateButtonsDisabled(true);
  const banner = $("updateText");
  const bannerText = banner ? (banner.textContent ?? "") : "";
  setStatus(msg("installing"), "load");
  showKeptPackage(null);
  const args = Object.assign({ url }, release || {});
  let polling = true;
  const poll = async (): Promise<void> => {
    while (polling) {
      try {
        const p = await invokeCmd("get_update_progress");
        if (polling) showUpdateProgress(p);
      } catch {
        return; // a host without progress: the status line alone says that it downloads
      }
      await new Promise((r) => setTimeout(r, UPDATE_PROGRESS_POLL_MS));
    }
  };
  try {
    const progress = poll();
    try {
      await invokeCmd("download_and_run_update", args);
    } finally {
      polling = false;
      await progress;
    }
    // Where the desktop installs packages the host hands the package over and the program runs on.
    setText("updateText", bannerText);
    setStatus(msg("updateOpened"), "ok");
  } catch (err) {
    setText("updateText", bannerText);
    // A release that did not verify must not reach the user by another road.
    if (isUpdateRefusal(err)) {
      setStatus(msg("updateUnverified"), "err");
      return;
    }
    // No application installs packages here: the verified package stays, and the user chooses
    // between its folder and the download page; nothing opens by itself.
    if (failureCode(err) === "no_handler") {
      setStatus(msg("updateNoInstaller"), "err");
      showKeptPackage(await keptPackagePath());
      return;
    }
    setStatus(errorText(err), "err");
    // The release's own address only when the host verified its statement; otherwise our own
    // download page. Never anything but https.
    let verified = false;
    try {
      const p = await invokeCmd("get_update_progress");
      verified = !!(p && p.verified === true);
    } catch {
      verified = false;
    }
    const fallback = verified && isHttpsUrl(url) ? url : DOWNLOAD_PAGE_URL;
    if (isHttpsUrl(fallback)) await openExternal(fallback);
  } finally {
    updateRunning = false;
    setUpdateButtonsDisabled(false);
  }
}
