// The host's commands as the page calls them: each command's arguments and answer, and the two
// ways the host offers them (window.zelvo, or the bare window.__zelvo_ipc of an older host).
import { errorText } from "./dom";

// What the host's update command reports while it works.
export interface UpdateProgress {
  // The verified package kept where no application could open it.
  package?: string;
  phase: "idle" | "downloading" | "verifying" | "installing" | "done" | "failed" | string;
  received: number;
  total: number;
  verified: boolean;
}

// The release the host checks against its signed statement before it installs anything.
export interface UpdateRelease {
  version: string;
  size?: number;
  sha256?: string;
  signature?: string;
  product?: string;
}

// Every command the page sends: its arguments and what the host answers.
export interface BridgeCommands {
  get_minimize_to_tray: { args: Record<string, never>; answer: boolean };
  set_minimize_to_tray: { args: { enabled: boolean }; answer: null };
  get_autostart: { args: Record<string, never>; answer: boolean };
  set_autostart: { args: { enabled: boolean }; answer: null };
  get_tray_available: { args: Record<string, never>; answer: boolean };
  set_tray_state: {
    args: { tooltip: string; link: string | null; show_label: string; copy_label: string; quit_label: string };
    answer: null;
  };
  show_notification: { args: { title: string; body: string }; answer: null };
  copy_text: { args: { text: string }; answer: null };
  get_vpn_clients: { args: Record<string, never>; answer: Record<string, boolean> };
  get_subscription_qr: { args: { text: string }; answer: string };
  get_platform: { args: Record<string, never>; answer: string };
  get_computer_name: { args: Record<string, never>; answer: string };
  get_update_progress: { args: Record<string, never>; answer: UpdateProgress };
  download_and_run_update: { args: { url: string } & Partial<UpdateRelease>; answer: null };
  set_reminders: { args: { reminders: HandedReminder[] }; answer: { shown: string[] } };
  take_shown_reminders: { args: Record<string, never>; answer: string[] };
  set_tray_tooltips_ahead: { args: { tooltips: { from: number; tooltip: string }[] }; answer: null };
  set_tray_unloading: { args: { enabled: boolean; delay_minutes?: number }; answer: null };
  get_service_origins: { args: Record<string, never>; answer: { origins: string[] } };
  accept_service_origins: { args: { statement: string; signature: string }; answer: { origins: string[] } };
  get_service_proxy: { args: Record<string, never>; answer: ServiceProxyAnswer };
  set_service_proxy: { args: { proxy: string | null }; answer: ServiceProxyAnswer };
  find_local_proxy: { args: Record<string, never>; answer: { proxy: string | null } };
}

// The user's proxy for the service ("scheme://host:port", or null: directly), and whether a choice
// made in this run reaches the web view only at the next start.
export interface ServiceProxyAnswer {
  proxy: string | null;
  next_start: boolean;
}

// A reminder the host shows at its time (ms since 1970), whether or not the page is loaded then.
export interface HandedReminder {
  id: string;
  at: number;
  title: string;
  text: string;
}

export type CommandName = keyof BridgeCommands;

// The names above as a list, for the check that the host answers each of them.
export const COMMAND_NAMES: readonly CommandName[] = [
  "get_minimize_to_tray",
  "set_minimize_to_tray",
  "get_autostart",
  "set_autostart",
  "get_tray_available",
  "set_tray_state",
  "show_notification",
  "copy_text",
  "get_vpn_clients",
  "get_subscription_qr",
  "get_platform",
  "get_computer_name",
  "get_update_progress",
  "download_and_run_update",
  "set_reminders",
  "take_shown_reminders",
  "set_tray_tooltips_ahead",
  "set_tray_unloading",
  "get_service_origins",
  "accept_service_origins",
  "get_service_proxy",
  "set_service_proxy",
  "find_local_proxy",
];

interface Invoker {
  invoke(cmd: string, args: unknown): Promise<unknown>;
}

interface HostBridge extends Partial<Invoker> {
  openUrl?: (url: string) => Promise<void>;
}

declare global {
  interface Window {
    zelvo?: HostBridge;
    __zelvo_ipc?: Partial<Invoker>;
  }
}

function invoker(): Invoker | null {
  if (window.zelvo && typeof window.zelvo.invoke === "function") return window.zelvo as Invoker;
  if (window.__zelvo_ipc && typeof window.__zelvo_ipc.invoke === "function") return window.__zelvo_ipc as Invoker;
  return null;
}

// Whether the page runs inside the host (either bridge present).
export function hosted(): boolean {
  return invoker() !== null;
}

// The host's answer is trusted for its shape: the host and this table are checked against each other.
export async function invokeCmd<K extends CommandName>(
  cmd: K,
  ...args: BridgeCommands[K]["args"] extends Record<string, never> ? [] : [BridgeCommands[K]["args"]]
): Promise<BridgeCommands[K]["answer"]> {
  const owner = invoker();
  if (!owner) throw new Error("Command bridge invoke() is unavailable");
  try {
    return (await owner.invoke(cmd, args.length === 0 ? {} : args[0])) as BridgeCommands[K]["answer"];
  } catch (err) {
    if (err instanceof Error) throw err;
    // A bare rejection becomes an Error with its text, keeping a failure's stable code.
    const wrapped: Error & { code?: string } = new Error(errorText(err));
    const code = err !== null && typeof err === "object" ? (err as { code?: unknown }).code : undefined;
    if (typeof code === "string") wrapped.code = code;
    throw wrapped;
  }
}

// The stable code the host gave a failure ("not_found", "update_refused", …), if any.
export function failureCode(err: unknown): string | undefined {
  const code = err !== null && typeof err === "object" ? (err as { code?: unknown }).code : undefined;
  return typeof code === "string" ? code : undefined;
}

// The host's clipboard first: the web view may refuse a page's own clipboard write (WebKitGTK does
// outside a fresh user gesture). A page without that host command falls back to the web's.
export async function writeClipboard(text: string): Promise<void> {
  if (hosted()) {
    try {
      await invokeCmd("copy_text", { text });
      return;
    } catch (err) {
      if (failureCode(err) !== "not_found") throw err;
    }
  }
  await navigator.clipboard.writeText(text);
}

// The host's opener, read defensively: a page may run without it, or with a broken one.
export function hostOpener(): ((url: string) => Promise<void>) | null {
  try {
    const bridge = window.zelvo;
    const opener = bridge ? bridge.openUrl : undefined;
    return typeof opener === "function" ? (url) => opener.call(bridge, url) : null;
  } catch {
    return null;
  }
}

export async function openExternal(url: string): Promise<void> {
  try {
    const opener = hostOpener();
    if (opener) {
      await opener(url);
      return;
    }
  } catch {
    // refused or failed: fall back to a new window below
  }
  try {
    window.open(url, "_blank");
  } catch {
    /* nothing else to try */
  }
}

// Shows a file in its folder in the desktop's file manager.
export async function revealInFolder(path: string): Promise<void> {
  const owner = invoker();
  if (!owner) throw new Error("Command bridge invoke() is unavailable");
  await owner.invoke("plugin:opener|reveal_item_in_dir", { path });
}

// Whether the page can run here: inside the host, or in a Chromium-based view (WebView2).
export function webViewUsable(): boolean {
  if (typeof window.zelvo !== "undefined" || typeof window.__zelvo_ipc !== "undefined") return true;
  if (typeof (window as { chrome?: unknown }).chrome !== "undefined") return true;
  return String(navigator.userAgent).includes("WebView2");
}
