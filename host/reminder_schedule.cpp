/*
 * Keeps reminders sorted by time and hands out those that are due, each id at most once per run.
 * An id handed out goes into the shown set and into the queue for the page, so a later hand-over
 * with the same id is dropped.
 */
#include "host/reminder_schedule.h"

#include <algorithm>
#include <utility>

namespace zelvo::host {

void ReminderSchedule::replace(std::vector<Reminder> upcoming) {
  std::erase_if(upcoming, [this](const Reminder& r) { return shown_this_run_.contains(r.id); });
  std::stable_sort(upcoming.begin(), upcoming.end(), [](const Reminder& a, const Reminder& b) { return a.at < b.at; });
  held_ = std::move(upcoming);
}

std::vector<Reminder> ReminderSchedule::take_due(TimePoint now) {
  std::vector<Reminder> due;
  // Relies on the order made by replace(): everything before the first later entry is due,
  // including one at exactly `now`.
  auto first_later = std::find_if(held_.begin(), held_.end(), [now](const Reminder& r) { return r.at > now; });
  for (auto it = held_.begin(); it != first_later; ++it) {
    // The same id twice in one hand-over is shown once.
    if (!shown_this_run_.insert(it->id).second) continue;
    unreported_.push_back(it->id);
    due.push_back(std::move(*it));
  }
  held_.erase(held_.begin(), first_later);
  return due;
}

std::optional<ReminderSchedule::TimePoint> ReminderSchedule::next_due() const {
  if (held_.empty()) return std::nullopt;
  return held_.front().at;
}

std::vector<std::string> ReminderSchedule::take_shown() { return std::exchange(unreported_, {}); }

}  // namespace zelvo::host
