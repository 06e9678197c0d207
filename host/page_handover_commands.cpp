/*
 * Holds what the page hands over, reminders and later tray tooltips, and acts on it from host
 * alarms. Each of the two list commands converts its whole JSON array first, then replaces the
 * schedule, acts on what is already due and sets the alarm for the next entry. The alarm's
 * callback runs the same step again, so the chain goes on until the schedule has no next time.
 */
#include "host/page_handover_commands.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "host/desktop_commands.h"
#include "host/launcher_log.h"
#include "host/web_view_unloading.h"
#include "host/window_lifecycle.h"
#include "hosting/command_arguments.h"

namespace zelvo::host {

using hosting::CommandArguments;
using hosting::CommandResult;
using Clock = std::chrono::system_clock;

namespace {

constexpr std::string_view kSetReminders = "set_reminders";
constexpr std::string_view kSetTooltipsAhead = "set_tray_tooltips_ahead";

Result<Clock::time_point> unix_ms(std::string_view command, const nlohmann::json& entry, const char* key) {
  const CommandArguments arguments(command, entry);
  const auto value = arguments.optional_unsigned(key);
  if (!value) return value.failure();
  // A failed read is passed on as it is; a field that reads as empty becomes a refusal here, which
  // makes the time mandatory.
  if (!*value) return arguments.refusal(key, "missing field `" + std::string(key) + "`");
  // Up to the year 9999: a larger figure is not a time the page means.
  if (**value > 253402300799999ULL) return arguments.refusal(key, "not a time");
  return Clock::time_point(std::chrono::milliseconds(**value));
}

Result<std::string> bounded_text(std::string_view command, const nlohmann::json& entry, const char* key,
                                 std::size_t limit) {
  const CommandArguments arguments(command, entry);
  Result<std::string> text = arguments.required_string(key);
  // The limit counts bytes, not characters, and a text of exactly `limit` bytes passes.
  if (text && text->size() > limit) return arguments.refusal(key, "longer than " + std::to_string(limit) + " bytes");
  return text;
}

Result<Reminder> reminder_of(const nlohmann::json& entry) {
  auto id = bounded_text(kSetReminders, entry, "id", kMaxReminderIdBytes);
  if (!id) return id.failure();
  const auto at = unix_ms(kSetReminders, entry, "at");
  if (!at) return at.failure();
  auto title = bounded_text(kSetReminders, entry, "title", kMaxNotificationTitleBytes);
  if (!title) return title.failure();
  auto text = bounded_text(kSetReminders, entry, "text", kMaxNotificationBodyBytes);
  if (!text) return text.failure();
  // Only the title goes through one_line, after its length was checked; the text is kept as
  // received.
  return Reminder{.id = std::move(*id), .at = *at, .title = one_line(std::move(*title)), .text = std::move(*text)};
}

Result<LaterTooltip> later_tooltip_of(const nlohmann::json& entry) {
  const auto from = unix_ms(kSetTooltipsAhead, entry, "from");
  if (!from) return from.failure();
  auto tooltip = bounded_text(kSetTooltipsAhead, entry, "tooltip", kMaxTrayTextBytes);
  if (!tooltip) return tooltip.failure();
  return LaterTooltip{*from, one_line(std::move(*tooltip))};
}

}  // namespace

// `desktop` and `tray` are kept as references and must outlive this object. The alarm and
// notification callbacks capture `this`, so the object must also stay at one address.
PageHandoverCommands::PageHandoverCommands(shell::DesktopShell& desktop, TrayState& tray, UnloadingSetter set_unloading)
    : desktop_(desktop),
      tray_(tray),
      set_unloading_(std::move(set_unloading)),
      reminder_alarm_(desktop),
      tooltip_alarm_(desktop) {}

CommandResult PageHandoverCommands::set_reminders(const nlohmann::json& reminders) {
  std::vector<Reminder> upcoming;
  for (const nlohmann::json& entry : reminders) {
    Result<Reminder> reminder = reminder_of(entry);
    if (!reminder) return reminder.failure();
    // Entries gather in a local list, so a refusal at a later one leaves the held reminders and
    // their alarm untouched.
    upcoming.push_back(std::move(*reminder));
  }
  reminders_.replace(std::move(upcoming));
  // Runs before the answer is built, so that take_shown comes after any reminder that was due on
  // arrival.
  show_due_reminders();
  return CommandResult(nlohmann::json{{"shown", reminders_.take_shown()}});
}

CommandResult PageHandoverCommands::take_shown_reminders() {
  return CommandResult(nlohmann::json(reminders_.take_shown()));
}

CommandResult PageHandoverCommands::set_tray_tooltips_ahead(const nlohmann::json& tooltips) {
  std::vector<LaterTooltip> later;
  for (const nlohmann::json& entry : tooltips) {
    Result<LaterTooltip> tooltip = later_tooltip_of(entry);
    if (!tooltip) return tooltip.failure();
    later.push_back(std::move(*tooltip));
  }
  tooltips_.replace(std::move(later));
  // A tooltip whose time has already come is applied now instead of waiting for an alarm.
  apply_due_tooltip();
  return CommandResult(nullptr);
}

CommandResult PageHandoverCommands::set_tray_unloading(bool enabled, std::optional<std::uint64_t> delay_minutes) {
  const auto longest = static_cast<std::uint64_t>(kLongestUserUnloadDelay.count());
  // Both ends of the range pass, and a missing delay skips the check and reaches the setter as
  // nullopt. Checking before the conversion to minutes keeps huge figures out of the signed
  // duration.
  if (delay_minutes && (*delay_minutes < 1 || *delay_minutes > longest))
    return hosting::invalid_argument("set_tray_unloading", "delay_minutes",
                                     "not between 1 and " + std::to_string(longest));
  // With an empty setter the command still succeeds, without any effect.
  if (set_unloading_)
    set_unloading_(enabled, delay_minutes ? std::optional(std::chrono::minutes(*delay_minutes)) : std::nullopt);
  return CommandResult(nullptr);
}

void PageHandoverCommands::show_due_reminders() {
  // A failed notification is logged and the loop goes on, so one failure does not hold back the
  // other due reminders.
  for (const Reminder& due : reminders_.take_due(Clock::now())) {
    const auto shown = desktop_.notify(due.title, due.text, [this] { show_main_window(desktop_); });
    // The reminder's words stay out of the log: they may name the account's state.
    log_line(shown ? "reminder shown by the host" : "reminder not shown: " + shown.error());
  }
  // The alarm is set for one time only, so each run has to set it for the next reminder.
  arm_reminders();
}

void PageHandoverCommands::arm_reminders() {
  // Clearing when nothing is left keeps an alarm set for an earlier list from staying armed.
  if (const auto next = reminders_.next_due())
    reminder_alarm_.set(*next, [this] { show_due_reminders(); });
  else
    reminder_alarm_.clear();
}

void PageHandoverCommands::apply_due_tooltip() {
  if (auto tooltip = tooltips_.take_current(Clock::now())) {
    // The present link is passed back in, so the tooltip changes and the link does not. The
    // desktop call must follow, because it reads the new tooltip from tray_.
    tray_.update(std::move(*tooltip), tray_.link(), std::nullopt);
    desktop_.update_tray(tray_.tooltip(), tray_.menu_items());
  }
  arm_tooltips();
}

void PageHandoverCommands::arm_tooltips() {
  // Works as arm_reminders does, with an alarm of its own, so replacing one list leaves the
  // other's timing alone.
  if (const auto next = tooltips_.next_change())
    tooltip_alarm_.set(*next, [this] { apply_due_tooltip(); });
  else
    tooltip_alarm_.clear();
}

}  // namespace zelvo::host
