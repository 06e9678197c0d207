// The bridge commands by which the page hands the host what must go on while the page is not
// loaded (its web view leaves memory while the window sits in the tray): the coming reminders and
// the tray's tooltips for the coming days. Every other name goes on to the next dispatcher.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

#include "host/reminder_schedule.h"
#include "host/tray_state.h"
#include "host/tray_tooltip_schedule.h"
#include "host/wall_clock_alarm.h"
#include "hosting/host_command_dispatcher.h"
#include "shell/desktop_shell.h"

namespace zelvo::host {

class PageHandoverCommands final : public hosting::HostCommandDispatcher {
 public:
  // Main thread only, like the bridge.
  // `set_unloading` applies the user's unloading setting (on/off, delay when given).
  using UnloadingSetter = std::function<void(bool enabled, std::optional<std::chrono::minutes> delay)>;
  PageHandoverCommands(shell::DesktopShell& desktop, TrayState& tray, UnloadingSetter set_unloading,
                       hosting::HostCommandDispatcher& next);

  // set_reminders {reminders: [{id, at, title, text}]} (`at`: Unix time in milliseconds): the held
  //   reminders become these; each is shown as a desktop notification when due (a click shows the
  //   window), once per run. Answers {shown: [ids shown by the host since the page last heard]}.
  // take_shown_reminders: those ids alone.
  // set_tray_tooltips_ahead {tooltips: [{from, tooltip}]} (`from`: Unix time in milliseconds): each
  //   tooltip replaces the tray's when its time comes; an empty list clears them.
  // set_tray_unloading {enabled, delay_minutes?} (1 to 1440): whether and after how long the hidden
  //   window's web view leaves memory.
  bool dispatch(const std::string& name, const nlohmann::json& args, hosting::CommandReply reply) override;

 private:
  void show_due_reminders();
  void arm_reminders();
  void apply_due_tooltip();
  void arm_tooltips();

  shell::DesktopShell& desktop_;
  TrayState& tray_;
  UnloadingSetter set_unloading_;
  hosting::HostCommandDispatcher& next_;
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
