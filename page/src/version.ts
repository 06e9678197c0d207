// Release versions as the host reads them: dotted decimal numbers (at most 9 digits each), then
// optionally a pre-release part of dot-separated identifiers. The host and the page sort them the
// same way; both are tested against one table of cases.

interface ReleaseVersion {
  numbers: number[];
  preRelease: string[];
}

const DIGITS = /^[0-9]+$/;
const IDENTIFIER = /^[0-9A-Za-z-]+$/;

// Null when `text` is not of the form N(.N)*(-ID(.ID)*).
export function parseReleaseVersion(text: string): ReleaseVersion | null {
  const dash = text.indexOf("-");
  const core = dash < 0 ? text : text.slice(0, dash);
  const numbers: number[] = [];
  for (const piece of core.split(".")) {
    if (!DIGITS.test(piece) || piece.length > 9) return null;
    numbers.push(Number(piece));
  }
  const preRelease: string[] = [];
  if (dash >= 0) {
    for (const part of text.slice(dash + 1).split(".")) {
      if (!IDENTIFIER.test(part)) return null;
      preRelease.push(part);
    }
  }
  return { numbers, preRelease };
}

function compareNumbers(a: number, b: number): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

function comparePreReleasePart(a: string, b: string): number {
  const aNumeric = DIGITS.test(a);
  const bNumeric = DIGITS.test(b);
  if (aNumeric && bNumeric) {
    // Leading zeros aside, a longer run of digits is the larger number.
    const ta = a.replace(/^0+/, "");
    const tb = b.replace(/^0+/, "");
    if (ta.length !== tb.length) return ta.length < tb.length ? -1 : 1;
    return ta < tb ? -1 : ta > tb ? 1 : 0;
  }
  if (aNumeric !== bNumeric) return aNumeric ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

// Negative, zero or positive as `a` sorts before, equal to or after `b`.
export function compareReleaseVersions(a: ReleaseVersion, b: ReleaseVersion): number {
  const positions = Math.max(a.numbers.length, b.numbers.length);
  for (let i = 0; i < positions; i++) {
    const order = compareNumbers(a.numbers[i] ?? 0, b.numbers[i] ?? 0);
    if (order !== 0) return order;
  }
  if ((a.preRelease.length === 0) !== (b.preRelease.length === 0)) return a.preRelease.length === 0 ? 1 : -1;
  const parts = Math.min(a.preRelease.length, b.preRelease.length);
  for (let i = 0; i < parts; i++) {
    const order = comparePreReleasePart(a.preRelease[i], b.preRelease[i]);
    if (order !== 0) return order;
  }
  return compareNumbers(a.preRelease.length, b.preRelease.length);
}

// Whether release `a` is newer than `b`. A text that is no version is never newer; a missing or
// unreadable `b` counts as 0.
export function semverGt(a: unknown, b: unknown): boolean {
  const pa = typeof a === "string" ? parseReleaseVersion(a) : null;
  if (!pa) return false;
  const pb = (typeof b === "string" ? parseReleaseVersion(b) : null) ?? { numbers: [0], preRelease: [] };
  return compareReleaseVersions(pa, pb) > 0;
}
