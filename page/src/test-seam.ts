// Test builds only: the internals the page and program tests reach, under one object,
// window.__zelvoTest. A release build's page defines nothing of it.
import { account } from "./account";
import {
  ApiError,
  RequestTimeoutError,
  ServiceUnreachableError,
  apiFetch,
  friendlyError,
  serviceErrorCode,
} from "./api";
import { COMMAND_NAMES, invokeCmd, openExternal } from "./bridge";
import * as constants from "./build-constants";
import { maskUrl, openVpnClient } from "./connection";
import { I18N, currentLang, msg, render, setLang, t } from "./i18n";
import {
  adoptTokens,
  authedFetch,
  getAccessToken,
  getDeviceToken,
  getLoginCode,
  getRefreshToken,
  getSubscriptionUrl,
  logout,
  setSubscriptionUrl,
  tryRefresh,
} from "./session";
import { preferredOrigin, serviceOrigins } from "./origins";
import { applyTheme, autostartLabel, openSettings } from "./settings";
import { loginWithKey, openTelegram, pollState } from "./signin";
import { setStatus } from "./status";
import { saveSession } from "./storage";
import { loadVpnStatus, period, probePing, provisioningPending } from "./subscription";
import { isUpdateRefusal, pendingUpdate, runUpdateInstall } from "./update";
import { semverGt } from "./version";
import { getPreviousView, showView } from "./views";

declare global {
  interface Window {
    __zelvoTest?: object;
  }
}

export function exposeTestSeam(): void {
  if (!constants.TEST_BUILD) return;
  const seam = {
    API_BASE: constants.API_BASE,
    APP_VERSION: constants.APP_VERSION,
    BOT_USERNAME: constants.BOT_USERNAME,
    HIDDIFY_DOWNLOAD_URL: constants.HIDDIFY_DOWNLOAD_URL,
    RENEW_URL: constants.RENEW_URL,
    COMMAND_NAMES,
    I18N,
    ApiError,
    RequestTimeoutError,
    ServiceUnreachableError,
    apiFetch,
    preferredOrigin,
    serviceOrigins,
    authedFetch,
    tryRefresh,
    friendlyError: (err: unknown) => render(friendlyError(err)),
    serviceErrorCode,
    invokeCmd,
    openExternal,
    setStatus,
    showView,
    setLang,
    t,
    msg,
    render,
    applyTheme,
    autostartLabel: () => render(autostartLabel()),
    openSettings,
    openTelegram,
    loginWithKey,
    logout,
    saveSession,
    adoptTokens,
    loadVpnStatus,
    probePing,
    maskUrl: (url: string) => render(maskUrl(url)),
    openVpnClient,
    semverGt,
    isUpdateRefusal,
    runUpdateInstall,
    get lang() {
      return currentLang();
    },
    get accessToken() {
      return getAccessToken();
    },
    get refreshToken() {
      return getRefreshToken();
    },
    get deviceToken() {
      return getDeviceToken();
    },
    get loginCode() {
      return getLoginCode();
    },
    get subscriptionUrl() {
      return getSubscriptionUrl();
    },
    set subscriptionUrl(url: string | null) {
      setSubscriptionUrl(url);
    },
    get accountName() {
      return account().name;
    },
    get accountTgId() {
      return account().tgId;
    },
    get accountExpiry() {
      return account().expiry;
    },
    get pollTimer() {
      return pollState().timer;
    },
    get codeExpiresAt() {
      return pollState().expiresAt;
    },
    get previousView() {
      return getPreviousView();
    },
    get provisioningTimer() {
      return provisioningPending() ? 1 : null;
    },
    get subscriptionState() {
      return period().state;
    },
    get subscriptionEndsAt() {
      return period().endsAt;
    },
    get pendingUpdateUrl() {
      return pendingUpdate().url;
    },
    get pendingUpdateRelease() {
      return pendingUpdate().release;
    },
  };
  Object.defineProperty(window, "__zelvoTest", { value: Object.freeze(seam), configurable: false, enumerable: false });
}
