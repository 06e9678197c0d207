// The bridge commands by which the page hands the host what must go on while the page is not
// loaded (its web view leaves memory while the window sits in the tray): the coming reminders and
// the tray's tooltips for the coming days. Their rows are in host/bridge_commands.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "host/reminder_schedule.h"
#include "host/tray_state.h"
#include "host/tray_tooltip_schedule.h"
#include "host/wall_clock_alarm.h"
#include "hosting/command_result.h"
#include "shell/desktop_shell.h"

namespace zelvo::host {

class PageHandoverCommands final {
 public:
  // Main thread only, like the bridge.
  // `set_unloading` applies the user's unloading setting (on/off, delay when given).
  using UnloadingSetter = std::function<void(bool enabled, std::optional<std::chrono::minutes> delay)>;
  PageHandoverCommands(shell::DesktopShell& desktop, TrayState& tray, UnloadingSetter set_unloading);

  // set_reminders: `reminders` ([{id, at, title, text}], `at`: Unix time in milliseconds) become the
  //   held reminders; each is shown as a desktop notification when due (a click shows the window),
  //   once per run. Answers {shown: [ids shown by the host since the page last heard]}. An entry
  //   that does not fit is refused before anything changes.
  hosting::CommandResult set_reminders(const nlohmann::json& reminders);
  // take_shown_reminders: those ids alone.
  hosting::CommandResult take_shown_reminders();
  // set_tray_tooltips_ahead: `tooltips` ([{from, tooltip}], `from`: Unix time in milliseconds) each
  //   replace the tray's when its time comes; an empty list clears them.
  hosting::CommandResult set_tray_tooltips_ahead(const nlohmann::json& tooltips);
  // set_tray_unloading: whether and after how long (1 to 1440 minutes) the hidden window's web view
  //   leaves memory.
  hosting::CommandResult set_tray_unloading(bool enabled, std::optional<std::uint64_t> delay_minutes);

 private:
  void show_due_reminders();
  void arm_reminders();
  void apply_due_tooltip();
  void arm_tooltips();

  shell::DesktopShell& desktop_;
  TrayState& tray_;
  UnloadingSetter set_unloading_;
  ReminderSchedule reminders_;
  TrayTooltipSchedule tooltips_;
  WallClockAlarm reminder_alarm_;
  WallClockAlarm tooltip_alarm_;
};

// The most reminders and later tooltips one call hands over, and the longest id.
inline constexpr std::size_t kMaxHandedReminders = 32;
inline constexpr std::size_t kMaxLaterTooltips = 64;
inline constexpr std::size_t kMaxReminderIdBytes = 128;

}  // namespace zelvo::host
