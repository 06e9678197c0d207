// Which view is shown: one at a time, the others inert; settings remember where they were opened from.
import { $ } from "./dom";

export type ViewId = "view-idle" | "view-login" | "view-dashboard" | "view-connected" | "view-settings";

let previousView = "view-idle";
let viewSwitchSeq = 0;
const viewHandlers: Array<(id: string) => void> = [];

// Runs `handler` with the id of every view switched to, as the switch begins.
export function onViewChange(handler: (id: string) => void): void {
  viewHandlers.push(handler);
}

export function getPreviousView(): string {
  return previousView;
}

export function activeViewId(): string | null {
  const current = document.querySelector(".view.active");
  return current ? current.id : null;
}

// `onShown`, optional, runs once the view is active (and no longer inert), for example to move
// the focus into it; a later switch that supersedes this one drops it.
export function showView(id: string, onShown?: () => void): void {
  const current = document.querySelector(".view.active");
  if (current && current.id !== "view-settings" && id === "view-settings") previousView = current.id;
  // A view that is not shown is inert: out of the focus order and the accessibility tree, so
  // its invisible controls can be neither tabbed to nor pressed.
  document.querySelectorAll<HTMLElement>(".view").forEach((v) => {
    v.classList.remove("active");
    v.inert = true;
  });
  const seq = ++viewSwitchSeq;
  for (const handler of viewHandlers) handler(id);
  const target = $(id);
  if (!target) return;
  // Two frames, so the fade and shift start from the hidden look.
  requestAnimationFrame(() => {
    requestAnimationFrame(() => {
      if (seq !== viewSwitchSeq) return;
      target.inert = false;
      target.classList.add("active");
      if (onShown) onShown();
    });
  });
}

// Back from settings to the view they were opened from.
export function leaveSettings(): void {
  showView(previousView || "view-idle");
}
