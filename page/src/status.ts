// The status line under the header: one message with a tone, shown again in the new language
// after a switch.
import { el, setText } from "./dom";
import { render, type Message } from "./i18n";

export type Tone = "neutral" | "load" | "ok" | "warn" | "err";

// The status line as last set, so a language switch can show it again.
let statusShown: { text: Message; tone: Tone; detail: string } | null = null;

// `detail`, optional: a small second part, such as the service's error code.
export function setStatus(text: Message | null | undefined, tone?: Tone, detail?: string): void {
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
  if (statusShown) setStatus(statusShown.text, statusShown.tone, statusShown.detail);
}
