// The shape every language's object has: the Russian object's keys, each a text or plural forms.
import type { ru } from "./ru";

// Forms by plural category (Intl.PluralRules); "other" is the one every language has.
export interface PluralForms {
  zero?: string;
  one?: string;
  two?: string;
  few?: string;
  many?: string;
  other: string;
}

export type TextKey = keyof typeof ru;
export type Catalogue = Record<TextKey, string | PluralForms>;
