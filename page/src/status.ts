// The status line under the header: one message with a tone, shown again in the new language
// after a switch.
import { el, setText } from "./dom";
import { render, type Message } from "./i18n";

export type Tone = "neutral" | "load" | "ok" | "warn" | "err";

// The status line as last set, so a language switch can show it again.
let statusShown: { text: Message; tone: Tone; detail: string } | null = null;
// A message about the view it was said in (a hand-off to a VPN client): that view, and the line
// that was shown before it, which comes back when another view is shown.
let boundTo: string | null = null;
let shownBefore: { text: Message; tone: Tone; detail: string } | null = null;

// `detail`, optional: a small second part, such as the service's error code.
export function setStatus(text: Message | null | undefined, tone?: Tone, detail?: string): void {
  boundTo = null;
  showStatus(text, tone, detail);
}

// A message that belongs to the connection view and leaves the line when another view is shown.
export function setViewStatus(text: Message, tone: Tone): void {
  if (boundTo === null) shownBefore = statusShown;
  showStatus(text, tone);
  boundTo = "view-connected";
}

// Called with each view shown: a message of another view gives way to the line before it.
export function statusFollowsView(viewId: string): void {
  if (boundTo === null || boundTo === viewId) return;
  boundTo = null;
  if (shownBefore) showStatus(shownBefore.text, shownBefore.tone, shownBefore.detail);
  else showStatus("");
}

function showStatus(text: Message | null | undefined, tone?: Tone, detail?: string): void {
  const tn = tone || "neutral";
  const bar = el("statusBar");
  const dot = el("statusDot");
  const txt = el("statusText");
  const source = text === undefined || text === null ? "" : text;
  statusShown = { text: source, tone: tn, detail: detail || "" };
  txt.textContent = render(source);
  setText("statusDetail", detail ? String(detail) : "");
  bar.className = "status-bar";
  if (tn !== "neutral") bar.classList.add(tn);
  const spinners = bar.querySelectorAll(".spinner");
  if (tn === "load") {
    dot.style.display = "none";
    if (spinners.length === 0) {
      const spin = document.createElement("span");
      spin.className = "spinner";
      bar.insertBefore(spin, txt);
    }
  } else {
    dot.style.display = "";
    spinners.forEach((s) => s.remove());
  }
}

export function renderStatus(): void {
  if (statusShown) showStatus(statusShown.text, statusShown.tone, statusShown.detail);
}
