// Small helpers over the page's elements and values.
import { showMessage, type Message } from "./i18n";

export function $(id: string): HTMLElement | null {
  return document.getElementById(id);
}

// The element the markup is known to hold: its absence is a fault of the page itself.
export function el<T extends HTMLElement = HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error("the page has no #" + id);
  return found as T;
}

// The element's whole text: a catalogue message (shown again after a language switch) or plain text.
export function setText(id: string, text: Message | number): void {
  const node = $(id);
  if (node) showMessage(node, typeof text === "number" ? String(text) : text);
}

export function setShown(id: string, shown: boolean): void {
  const node = $(id);
  if (node) node.style.display = shown ? "" : "none";
}

export function setDisabled(id: string, disabled: boolean): void {
  const node = $(id) as HTMLButtonElement | null;
  if (node) node.disabled = disabled;
}

export function on<K extends keyof HTMLElementEventMap>(
  id: string,
  event: K,
  handler: (ev: HTMLElementEventMap[K]) => void,
): void {
  const node = $(id);
  if (node) node.addEventListener(event, handler);
}

export function isFilled(value: unknown): boolean {
  return value !== undefined && value !== null && String(value) !== "";
}

// The first value that is filled, as text; null when none is.
export function firstFilled(...values: unknown[]): string | null {
  for (const v of values) if (isFilled(v)) return String(v);
  return null;
}

// The text a caller shows for a failure: its message, or the rejected value itself.
export function errorText(err: unknown): string {
  if (err !== null && typeof err === "object") {
    const message = (err as { message?: unknown }).message;
    if (message !== undefined && message !== null) return String(message);
  }
  return String(err);
}

// A value read from outside (a service answer, a stored record) as a plain object, or null.
export function asRecord(value: unknown): Record<string, unknown> | null {
  return value !== null && typeof value === "object" && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : null;
}
