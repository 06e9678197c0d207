// Values fixed when the program is built. The asset embedder fills in each @NAME@ after bundling,
// so each stays a plain string literal here: nothing may be computed from one at bundle time.
const apiBase: string = "@API_BASE@";
// More origins of the same service, comma-separated, tried after API_BASE.
const apiMirrors: string = "@API_MIRRORS@";
const botUsername: string = "@BOT_USERNAME@";
const testBuildFlag: string = "@TEST_BUILD@";

export const API_BASE = apiBase.replace(/\/+$/, "");
export const API_MIRRORS: readonly string[] = apiMirrors
  .split(",")
  .map((origin) => origin.trim().replace(/\/+$/, ""))
  .filter((origin) => origin !== "" && origin !== API_BASE);
export const BOT_USERNAME = botUsername.replace(/^@/, "");
export const APP_VERSION: string = "@APP_VERSION@";
export const HIDDIFY_DOWNLOAD_URL: string = "@HIDDIFY_DOWNLOAD_URL@";
export const V2RAYN_DOWNLOAD_URL: string = "@V2RAYN_DOWNLOAD_URL@";
export const CLASH_DOWNLOAD_URL: string = "@CLASH_DOWNLOAD_URL@";
// The launcher's own download page: where a user goes when an update cannot be installed from here.
export const DOWNLOAD_PAGE_URL: string = "@DOWNLOAD_PAGE_URL@";
// Where a subscription is bought or renewed.
export const RENEW_URL: string = "@RENEW_URL@";
// Test builds name the service address in connection errors and expose the test seam.
export const TEST_BUILD = testBuildFlag === "1";

export const WEBVIEW2_DOWNLOAD_URL = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";
