// The page's start: preferences, the controls' handlers, the stored session or the welcome view.
import { webViewUsable } from "./bridge";
import { API_BASE, APP_VERSION, BOT_USERNAME, HIDDIFY_DOWNLOAD_URL, WEBVIEW2_DOWNLOAD_URL } from "./build-constants";
import { copyUrl, getConnection, openOfferedDownload, openPhoneClient, openVpnClient } from "./connection";
import { $, el, on, setShown, setText } from "./dom";
import { msg, onLanguageChange, setLang } from "./i18n";
import { openOutward } from "./outward";
import { closeQr, qrShown, showQr } from "./qr";
import { initServiceReach } from "./service-reach";
import { logout, restoreSession } from "./session";
import {
  applyStoredTrayChoice,
  applyStoredUnloading,
  changeUnloading,
  applyTheme,
  copyReferral,
  copyTelegramId,
  initPrefs,
  openSettings,
  renderAutostartLabel,
  toggleAutostart,
  toggleTray,
} from "./settings";
import { chooseProxyMode, findLocalProxy, saveProxy } from "./service-proxy";
import {
  checkNow,
  copyCode,
  leaveLogin,
  loginWithKey,
  openTelegram,
  showKeyError,
  pollManual,
  resumeOrStartLogin,
  startLogin,
  telegramBotUrl,
} from "./signin";
import { renderStatus, setStatus, statusFollowsView } from "./status";
import { retryNow } from "./reachability";
import {
  openRenewal,
  pushTrayState,
  refreshEverything,
  refreshStatus,
  renderAsOf,
  renderDaysLeft,
  renderExpiry,
  renderExpiryLabel,
  showRememberedStatus,
} from "./subscription";
import {
  checkUpdate,
  openDownloadPage,
  pendingUpdate,
  renderUpdateStatus,
  revealKeptPackage,
  runUpdateInstall,
} from "./update";
import { activeViewId, leaveSettings, onViewChange, showView } from "./views";

function bindUi(): void {
  on("startBtnIdle", "click", () => void resumeOrStartLogin());
  on("keyLoginIdleBtn", "click", () => {
    showView("view-login", () => {
      const input = $("loginKeyInput");
      if (input) input.focus();
    });
  });
  on("startBtn2", "click", () => void startLogin());
  on("loginKeyBtn", "click", () => void loginWithKey());
  on("loginKeyInput", "keydown", (ev) => {
    if (ev.key === "Enter") void loginWithKey();
  });
  on("loginKeyInput", "input", () => showKeyError(null));
  on("pollBtn", "click", () => void pollManual());
  on("openTelegramBtn", "click", () => openTelegram());
  on("logoutBtn", "click", () => logout());
  on("codeDisplay", "click", () => void copyCode());
  on("codeDisplay", "keydown", (ev) => {
    if (ev.key !== "Enter" && ev.key !== " ") return;
    ev.preventDefault();
    void copyCode();
  });
  on("loginBackBtn", "click", () => leaveLogin());
  on("connectBtn", "click", () => void getConnection());
  on("refreshStatusBtn", "click", () => void refreshStatus());
  on("switchAccountBtn", "click", () => void startLogin());
  on("copyRefBtn", "click", () => void copyReferral());
  on("trayToggle", "click", () => void toggleTray());
  on("autostartToggle", "click", () => void toggleAutostart());
  on("unloadToggle", "click", () => void changeUnloading({ toggle: true }));
  on("unloadDelay", "change", () => void changeUnloading({}));
  on("proxySaveBtn", "click", () => void saveProxy());
  on("proxyFindBtn", "click", () => void findLocalProxy());
  on("proxyInput", "keydown", (ev) => {
    if (ev.key === "Enter") void saveProxy();
  });
  document.querySelectorAll("#proxySeg button").forEach((btn) => {
    btn.addEventListener("click", () => void chooseProxyMode(btn.getAttribute("data-proxy-mode")));
  });
  on("urlBox", "click", () => void copyUrl());
  on("copyUrlBtn", "click", () => void copyUrl());
  on("refreshConnBtn", "click", () => void getConnection());
  on("hiddifyBtn", "click", () => void openVpnClient("hiddify"));
  on("v2rayNBtn", "click", () => void openVpnClient("v2rayN"));
  on("v2rayNGBtn", "click", () => void openPhoneClient());
  on("clashBtn", "click", () => void openVpnClient("clash"));
  on("renewBtn", "click", () => void openRenewal("site"));
  on("renewBotBtn", "click", () => void openRenewal("bot"));
  on("askBotBtn", "click", () => void openRenewal("ask"));
  on("hiddifyDlLink", "click", () => void openOutward(HIDDIFY_DOWNLOAD_URL));
  on("handoffDlBtn", "click", () => void openOfferedDownload());
  on("qrBtn", "click", () => void showQr());
  on("qrOverlay", "click", () => closeQr());
  on("backToDashBtn", "click", () => showView("view-dashboard"));
  on("wv2ReloadBtn", "click", () => window.location.reload());
  on("wv2DlBtn", "click", () => void openOutward(WEBVIEW2_DOWNLOAD_URL));
  on("settingsBtn", "click", () => openSettings());
  on("settingsBackBtn", "click", () => leaveSettings());
  on("setLogoutBtn", "click", () => logout());
  on("updateRevealBtn", "click", () => void revealKeptPackage());
  on("updatePageBtn", "click", () => openDownloadPage());
  on("setCheckUpdateBtn", "click", () => void checkUpdate({ fromSettings: true }));
  on("setInstallBtn", "click", () => {
    const pending = pendingUpdate();
    void runUpdateInstall(pending.url, pending.release);
  });
  on("setSiteBtn", "click", () => void openOutward(API_BASE));
  on("setHelpBtn", "click", () => void openOutward(API_BASE));
  on("setBotBtn", "click", () => void openOutward(telegramBotUrl(false)));
  on("setCopyTgId", "click", () => void copyTelegramId());
  document.querySelectorAll("#themeSeg button").forEach((btn) => {
    btn.addEventListener("click", () => applyTheme(btn.getAttribute("data-theme-val")));
  });
  document.querySelectorAll("#langSeg button").forEach((btn) => {
    btn.addEventListener("click", () => setLang(btn.getAttribute("data-lang-val")));
  });
  document.addEventListener("keydown", onEscape);
}

// Escape closes the QR code first; then it leaves the views that are entered on top of another:
// settings go back to where they were opened from, the connection view back to the dashboard.
function onEscape(ev: KeyboardEvent): void {
  if (ev.key !== "Escape" || ev.defaultPrevented) return;
  if (qrShown()) {
    ev.preventDefault();
    closeQr();
    return;
  }
  const current = activeViewId();
  if (current === "view-settings") {
    ev.preventDefault();
    leaveSettings();
  } else if (current === "view-connected") {
    ev.preventDefault();
    showView("view-dashboard");
  } else if (current === "view-login") {
    ev.preventDefault();
    leaveLogin();
  }
}

// Without the host's bridge and outside Chromium the page runs in a view that lacks WebView2.
function checkWebView2(): void {
  if (!webViewUsable()) el("wv2-overlay").classList.add("show");
}

export function boot(): void {
  setText("versionTag", "v" + APP_VERSION);
  setText("setVersion", "v" + APP_VERSION);
  setText("setBotBtn", "@" + BOT_USERNAME);
  // What follows a language switch, in this order.
  onLanguageChange(renderAutostartLabel);
  onLanguageChange(renderStatus);
  onLanguageChange(renderUpdateStatus);
  onLanguageChange(renderExpiryLabel);
  onLanguageChange(renderExpiry);
  onLanguageChange(renderDaysLeft);
  onLanguageChange(renderAsOf);
  // The stored language is set below: the tray's menu speaks it from the start, before any status.
  onLanguageChange(() => void pushTrayState());
  onViewChange(statusFollowsView);
  initPrefs();
  bindUi();
  initServiceReach(() => refreshEverything());
  checkWebView2();
  applyStoredTrayChoice();
  applyStoredUnloading();
  watchWindowAndNetwork();
  void checkUpdate();

  if (restoreSession()) {
    setShown("logoutBtn", true);
    // What the service said last is there at once, dated, until it answers again.
    showRememberedStatus();
    setStatus(msg("sessionRestored"), "load");
    showView("view-dashboard");
    void refreshEverything();
  } else {
    setStatus(msg("welcome"));
    showView("view-idle");
  }
}

// The window shown again or the network back: a code waiting for confirmation is checked and a
// service that was away is asked again, at once.
function watchWindowAndNetwork(): void {
  const lookAgain = () => {
    void checkNow();
    retryNow();
  };
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible") lookAgain();
  });
  window.addEventListener("focus", lookAgain);
  window.addEventListener("online", retryNow);
}
