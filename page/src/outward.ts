// Web pages and the bot, opened outside the launcher.
import { errorText } from "./dom";
import { msg } from "./i18n";
import { hostOpener, openExternal } from "./bridge";
import { setStatus } from "./status";

// The host's opener hands them to the desktop; when it cannot (no browser or handler set up), the
// new-window fallback would take the same road and fail unseen as well, so the failure is shown
// with the address, which can be selected and copied from the status line.
// True when the address was handed on.
export async function openOutward(url: string): Promise<boolean> {
  const opener = hostOpener();
  if (!opener) {
    await openExternal(url);
    return true;
  }
  try {
    await opener(url);
    return true;
  } catch (err) {
    setStatus(msg("openLinkFailed", { reason: errorText(err), url }), "err");
    return false;
  }
}
