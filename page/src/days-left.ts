// The subscription's dates in words: days left to the end, the end's date, and when a remembered
// status was the service's.
import { msg, t, type Message } from "./i18n";
import { isFilled } from "./dom";

export const DAY_MS = 24 * 60 * 60 * 1000;

// Whole calendar days from today to the end's day, in local time (negative once it has passed).
export function calendarDaysUntil(endsAt: number, now: number): number {
  const end = new Date(endsAt);
  const today = new Date(now);
  const endDay = Date.UTC(end.getFullYear(), end.getMonth(), end.getDate());
  const todayDay = Date.UTC(today.getFullYear(), today.getMonth(), today.getDate());
  return Math.round((endDay - todayDay) / DAY_MS);
}

// "осталось 12 дней" / "12 days left", "заканчивается сегодня" / "ends today",
// "закончилась 3 дня назад" / "ended 3 days ago".
export function daysLeftText(days: number): Message {
  if (days > 0) return msg("daysLeft", { n: days });
  if (days === 0) return msg("endsToday");
  return msg("endedDaysAgo", { n: -days });
}

export function formatExpiry(value: unknown): string {
  if (!isFilled(value)) return "—";
  const date = new Date(value as string | number);
  if (Number.isNaN(date.getTime())) return "—";
  return date.toLocaleDateString(t("dateLocale"));
}

// "14:05" today, else the date and the time.
export function asOfText(at: number, now: number = Date.now()): string {
  const when = new Date(at);
  const time = when.toLocaleTimeString(t("dateLocale"), { hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
  const sameDay = calendarDaysUntil(at, now) === 0;
  return sameDay ? time : when.toLocaleDateString(t("dateLocale")) + " " + time;
}
