// Tooltips the page wrote ahead for later times (the days-left figure of each coming day): the
// host puts each in the tray when its time comes, so the figure is right after midnight even while
// the page is not loaded. Plain data, main thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zelvo::host {

struct LaterTooltip {
  std::chrono::system_clock::time_point from;
  std::string tooltip;
};

class TrayTooltipSchedule {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // Replaces the held tooltips (an empty list clears them).
  void replace(std::vector<LaterTooltip> later);
  // The tooltip whose time has come at `now` (the latest such), dropping it and those before it.
  std::optional<std::string> take_current(TimePoint now);
  std::optional<TimePoint> next_change() const;

 private:
  std::vector<LaterTooltip> held_;  // by time
};

}  // namespace zelvo::host
