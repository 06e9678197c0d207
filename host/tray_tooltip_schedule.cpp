/*
 * Keeps tooltips sorted by start time, an order replace sets up and the other two methods rely on.
 */
#include "host/tray_tooltip_schedule.h"

#include <algorithm>
#include <utility>

namespace zelvo::host {

void TrayTooltipSchedule::replace(std::vector<LaterTooltip> later) {
  // The sort is stable, so of two entries with equal times the one given last wins.
  std::stable_sort(later.begin(), later.end(),
                   [](const LaterTooltip& a, const LaterTooltip& b) { return a.from < b.from; });
  held_ = std::move(later);
}

std::optional<std::string> TrayTooltipSchedule::take_current(TimePoint now) {
  // With entries for 1, 2 and 3 and a now of 2, entry 2 is returned, 1 and 2 are dropped, and
  // next_change then gives 3.
  const auto first_later =
      std::find_if(held_.begin(), held_.end(), [now](const LaterTooltip& t) { return t.from > now; });
  if (first_later == held_.begin()) return std::nullopt;
  std::string current = std::move(std::prev(first_later)->tooltip);
  held_.erase(held_.begin(), first_later);
  return current;
}

std::optional<TrayTooltipSchedule::TimePoint> TrayTooltipSchedule::next_change() const {
  if (held_.empty()) return std::nullopt;
  return held_.front().from;
}

}  // namespace zelvo::host
