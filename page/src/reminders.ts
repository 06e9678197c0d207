// The subscription's reminders: three days and one day before the end, and at the end. The host
// takes the period's reminders and shows them on time, page or no page; a host that cannot gets
// the due one from the page as a notification.
import { invokeCmd, type HandedReminder } from "./bridge";
import { DAY_MS, formatExpiry } from "./days-left";
import { msg, render } from "./i18n";
import { signedIn } from "./session";
import { loadReminders, saveReminders } from "./storage";

// The longest a reminder timer waits before it looks again (timers cannot wait for weeks).
const REMINDER_MAX_WAIT_MS = 12 * 60 * 60 * 1000;
// The states whose end is announced ahead.
const REMINDED_STATES = ["ACTIVE", "TRIALING", "EXPIRED"];
// Each reminder: its id, and how long before the end it is due.
const REMINDERS = [
  { id: "3d", before: 3 * DAY_MS },
  { id: "1d", before: DAY_MS },
  { id: "end", before: 0 },
];

let reminderTimer: ReturnType<typeof setTimeout> | null = null;

export function stopReminders(): void {
  if (reminderTimer !== null) clearTimeout(reminderTimer);
  reminderTimer = null;
}

function reminderBody(id: string, endsAt: number): string {
  const date = formatExpiry(endsAt);
  if (id === "3d") return render(msg("reminder3d", { date }));
  if (id === "1d") return render(msg("reminder1d", { date }));
  return render(msg("reminderEnded"));
}

// Hands the host the period's reminders not yet shown: the latest due one (the host shows it at
// once) and those still to come, which the host shows at their time even while the page is away.
// Answers the ids the host has shown, or null when the host cannot take them.
async function handOverReminders(
  periodId: string,
  endsAt: number,
  due: number,
  sent: string[],
): Promise<string[] | null> {
  const reminders: HandedReminder[] = REMINDERS.map((r, i) => ({ r, i }))
    .filter(({ r, i }) => i >= due && !sent.includes(r.id))
    .map(({ r }) => ({
      id: `${periodId}:${r.id}`,
      at: endsAt - r.before,
      title: "Zelvo VPN",
      text: reminderBody(r.id, endsAt),
    }));
  try {
    const answer = await invokeCmd("set_reminders", { reminders });
    return Array.isArray(answer.shown) ? answer.shown : [];
  } catch {
    return null;
  }
}

// Shows the reminder that is due, once per reminder and subscription period (a renewal moves the
// end, which starts a new period), and waits for the next one. Reminders passed over while the
// program was not running are not shown late: only the latest due one is. A host that takes the
// reminders shows them itself; the page records what it showed. `current` gives the period as the
// dashboard knows it now; `lookAgain` asks the service again when the next reminder is due.
export async function checkReminders(
  current: () => { state: string | null; endsAt: number | null },
  lookAgain: () => void,
): Promise<void> {
  stopReminders();
  const { state, endsAt } = current();
  if (!signedIn() || endsAt === null || !REMINDED_STATES.includes(state ?? "")) {
    await handOverNothing();
    return;
  }
  const now = Date.now();
  const periodId = String(endsAt);
  let record = loadReminders();
  if (!record || record.period !== periodId) record = { period: periodId, sent: [] };
  let due = -1;
  REMINDERS.forEach((r, i) => {
    if (now >= endsAt - r.before) due = i;
  });
  const shownByHost = await handOverReminders(periodId, endsAt, due, record.sent);
  if (endsAt !== current().endsAt) return; // signed out or renewed meanwhile
  if (shownByHost !== null) {
    const latest = Math.max(-1, ...shownByHost.map((id) => REMINDERS.findIndex((r) => `${periodId}:${r.id}` === id)));
    if (latest >= 0) {
      const before = REMINDERS.reduce((last, r, i) => (record!.sent.includes(r.id) ? i : last), -1);
      record.sent = REMINDERS.slice(0, Math.max(latest, before) + 1).map((r) => r.id);
      saveReminders(record);
    }
  } else if (due >= 0 && !record.sent.includes(REMINDERS[due].id)) {
    let shown = true;
    try {
      await invokeCmd("show_notification", { title: "Zelvo VPN", body: reminderBody(REMINDERS[due].id, endsAt) });
    } catch {
      shown = false; // tried again at the next status
    }
    if (endsAt !== current().endsAt) return;
    if (shown) {
      record.sent = REMINDERS.slice(0, due + 1).map((r) => r.id);
      saveReminders(record);
    }
  }
  const upcoming = REMINDERS.map((r) => endsAt - r.before).filter((at) => at > now);
  if (upcoming.length > 0) {
    const wait = Math.min(Math.min(...upcoming) - now + 1000, REMINDER_MAX_WAIT_MS);
    // Asks the service first, so a renewal since the last look cancels the reminder.
    reminderTimer = setTimeout(() => {
      reminderTimer = null;
      lookAgain();
    }, wait);
  }
}

// Nothing to remind of (signed out, no end, a state without reminders): the host drops its list.
export async function handOverNothing(): Promise<void> {
  try {
    await invokeCmd("set_reminders", { reminders: [] });
  } catch {
    /* a host without reminders has none to drop */
  }
}
