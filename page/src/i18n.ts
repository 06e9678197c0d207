// The page's language: one catalogue of texts (one object per language, lang/), the current
// choice, messages that are shown again in a new language after a switch, and the renderers that
// other parts of the page register for what they show themselves.
import { en } from "./lang/en";
import type { Catalogue, PluralForms, TextKey } from "./lang/catalogue";
import { ru } from "./lang/ru";
import { LANG_KEY, storeSet } from "./storage";

export type { TextKey } from "./lang/catalogue";

// Adding a language means adding its object here (and its button in the markup).
export const I18N = { ru, en } satisfies Record<string, Catalogue>;
export type Lang = keyof typeof I18N;

// A text of the catalogue with its arguments (texts or further messages), or a text shown as it is
// (a name, an address, a message from the host).
export type Message = string | { key: TextKey; args?: Record<string, MessageArg> };
export type MessageArg = string | number | Message;

let lang: Lang = "ru";
const renderers: Array<() => void> = [];
// Elements whose text the page set from the catalogue: shown again after a switch.
const shownMessages = new Map<HTMLElement, Message>();

export function currentLang(): Lang {
  return lang;
}

export function msg(key: TextKey, args?: Record<string, MessageArg>): Message {
  return args ? { key, args } : { key };
}

function entry(key: string): string | PluralForms | undefined {
  const own = (I18N[lang] as Record<string, string | PluralForms | undefined>)[key];
  if (own) return own;
  return (I18N.ru as Record<string, string | PluralForms | undefined>)[key];
}

// The plain text of a key in the current language, then in Russian, then the key itself.
export function t(key: string): string {
  const found = entry(key);
  if (found === undefined) return key;
  return typeof found === "string" ? found : found.other;
}

function pluralForm(forms: PluralForms, n: number): string {
  const category = new Intl.PluralRules(lang).select(n) as keyof PluralForms;
  return forms[category] ?? forms.other;
}

// A message as text in the current language.
export function render(message: MessageArg): string {
  if (typeof message === "string") return message;
  if (typeof message === "number") return String(message);
  const found = entry(message.key);
  const args = message.args ?? {};
  let text: string;
  if (found === undefined) text = message.key;
  else if (typeof found === "string") text = found;
  else text = pluralForm(found, Number(args.n));
  return text.replace(/\{([a-z]+)\}/g, (whole: string, name: string) =>
    Object.prototype.hasOwnProperty.call(args, name) ? render(args[name]) : whole,
  );
}

// Shows a message as the element's whole text, and again in the new language after a switch.
export function showMessage(node: HTMLElement, message: Message): void {
  node.removeAttribute("data-i18n");
  if (typeof message === "string") shownMessages.delete(node);
  else shownMessages.set(node, message);
  node.textContent = render(message);
}

// Runs `render` after every language switch, in the order of registration.
export function onLanguageChange(renderer: () => void): void {
  renderers.push(renderer);
}

export function syncSeg(sel: string, attr: string, value: string): void {
  document.querySelectorAll(sel).forEach((seg) => {
    seg.querySelectorAll("button").forEach((btn) => {
      btn.classList.toggle("active", btn.getAttribute(attr) === value);
    });
  });
}

// The markup's texts: data-i18n names an element's text, data-i18n-title (-aria-label, -alt) an
// attribute's.
const TRANSLATED_ATTRIBUTES = ["title", "aria-label", "alt"];

function translateMarkup(): void {
  document.querySelectorAll<HTMLElement>("[data-i18n]").forEach((node) => {
    const key = node.getAttribute("data-i18n");
    if (key) node.textContent = t(key);
  });
  for (const attr of TRANSLATED_ATTRIBUTES) {
    document.querySelectorAll(`[data-i18n-${attr}]`).forEach((node) => {
      const key = node.getAttribute(`data-i18n-${attr}`);
      if (key) node.setAttribute(attr, t(key));
    });
  }
  shownMessages.forEach((message, node) => {
    node.textContent = render(message);
  });
}

export function setLang(next: string | null): void {
  lang = next !== null && Object.prototype.hasOwnProperty.call(I18N, next) ? (next as Lang) : "ru";
  storeSet(LANG_KEY, lang);
  translateMarkup();
  document.documentElement.setAttribute("lang", lang);
  syncSeg("#langSeg", "data-lang-val", lang);
  for (const renderer of renderers) renderer();
}
