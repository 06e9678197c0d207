// The reminders the page handed over: the host shows each when it is due, whether or not the page
// is loaded, and remembers which it showed so that none is shown twice. Plain data, main thread.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zelvo::host {

struct Reminder {
  std::string id;
  std::chrono::system_clock::time_point at;
  std::string title;
  std::string text;
};

class ReminderSchedule {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // The page's upcoming reminders replace the held ones; one this run has shown already is left out.
  void replace(std::vector<Reminder> upcoming);
  // Removes and returns the reminders due at `now`, earliest first; they count as shown.
  std::vector<Reminder> take_due(TimePoint now);
  // When the next held reminder is due; nothing when none is held.
  std::optional<TimePoint> next_due() const;
  // The ids shown since the last call, so the page can mark them as done.
  std::vector<std::string> take_shown();

 private:
  std::vector<Reminder> held_;
  std::set<std::string> shown_this_run_;
  std::vector<std::string> unreported_;
};

}  // namespace zelvo::host
