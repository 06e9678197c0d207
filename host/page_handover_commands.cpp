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

using hosting::CommandResult;
using hosting::InvalidArguments;
using Clock = std::chrono::system_clock;

namespace {

[[noreturn]] void refuse(const std::string& command, const std::string& key, const std::string& reason) {
  throw InvalidArguments("invalid args `" + key + "` for command `" + command + "`: " + reason);
}

// The array under `key` of at most `limit` objects.
const nlohmann::json& object_list(const std::string& command, const nlohmann::json& args, const char* key,
                                  std::size_t limit) {
  if (!args.is_object() || !args.contains(key)) refuse(command, key, "missing field `" + std::string(key) + "`");
  const nlohmann::json& list = args.at(key);
  if (!list.is_array()) refuse(command, key, hosting::wrong_type_reason(list, "a sequence"));
  if (list.size() > limit) refuse(command, key, "more than " + std::to_string(limit) + " entries");
  return list;
}

Clock::time_point unix_ms(const std::string& command, const nlohmann::json& entry, const char* key) {
  const auto value = hosting::CommandArguments(command, entry).optional_unsigned(key);
  if (!value) refuse(command, key, "missing field `" + std::string(key) + "`");
  // Up to the year 9999: a larger figure is not a time the page means.
  if (*value > 253402300799999ULL) refuse(command, key, "not a time");
  return Clock::time_point(std::chrono::milliseconds(*value));
}

std::string bounded_text(const std::string& command, const nlohmann::json& entry, const char* key, std::size_t limit) {
  std::string text = hosting::CommandArguments(command, entry).required_string(key);
  if (text.size() > limit) refuse(command, key, "longer than " + std::to_string(limit) + " bytes");
  return text;
}

// Tooltips and notification titles are one line each.
std::string one_line(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

}  // namespace

PageHandoverCommands::PageHandoverCommands(shell::DesktopShell& desktop, TrayState& tray, UnloadingSetter set_unloading,
                                           hosting::HostCommandDispatcher& next)
    : desktop_(desktop),
      tray_(tray),
      set_unloading_(std::move(set_unloading)),
      next_(next),
      reminder_alarm_(desktop),
      tooltip_alarm_(desktop) {}

bool PageHandoverCommands::dispatch(const std::string& name, const nlohmann::json& args, hosting::CommandReply reply) {
  if (name == "set_reminders") {
    std::vector<Reminder> upcoming;
    for (const nlohmann::json& entry : object_list(name, args, "reminders", kMaxHandedReminders)) {
      Reminder reminder{
          .id = bounded_text(name, entry, "id", kMaxReminderIdBytes),
          .at = unix_ms(name, entry, "at"),
          .title = one_line(bounded_text(name, entry, "title", kMaxNotificationTitleBytes)),
          .text = bounded_text(name, entry, "text", kMaxNotificationBodyBytes),
      };
      upcoming.push_back(std::move(reminder));
    }
    reminders_.replace(std::move(upcoming));
    show_due_reminders();
    reply(CommandResult(nlohmann::json{{"shown", reminders_.take_shown()}}));
  } else if (name == "take_shown_reminders") {
    reply(CommandResult(nlohmann::json(reminders_.take_shown())));
  } else if (name == "set_tray_tooltips_ahead") {
    std::vector<LaterTooltip> later;
    for (const nlohmann::json& entry : object_list(name, args, "tooltips", kMaxLaterTooltips))
      later.push_back(
          {unix_ms(name, entry, "from"), one_line(bounded_text(name, entry, "tooltip", kMaxTrayTextBytes))});
    tooltips_.replace(std::move(later));
    apply_due_tooltip();
    reply(CommandResult(nullptr));
  } else if (name == "set_tray_unloading") {
    const hosting::CommandArguments arguments(name, args);
    const bool enabled = arguments.required_bool("enabled");
    const std::optional<std::uint64_t> minutes = arguments.optional_unsigned("delay_minutes");
    if (minutes && (*minutes < 1 || *minutes > static_cast<std::uint64_t>(kLongestUserUnloadDelay.count())))
      refuse(name, "delay_minutes", "not between 1 and " + std::to_string(kLongestUserUnloadDelay.count()));
    if (set_unloading_) set_unloading_(enabled, minutes ? std::optional(std::chrono::minutes(*minutes)) : std::nullopt);
    reply(CommandResult(nullptr));
  } else {
    return next_.dispatch(name, args, std::move(reply));
  }
  return true;
}

void PageHandoverCommands::show_due_reminders() {
  for (const Reminder& due : reminders_.take_due(Clock::now())) {
    const auto shown = desktop_.notify(due.title, due.text, [this] { show_main_window(desktop_); });
    // The reminder's words stay out of the log: they may name the account's state.
    log_line(shown ? "reminder shown by the host" : "reminder not shown: " + shown.error());
  }
  arm_reminders();
}

void PageHandoverCommands::arm_reminders() {
  if (const auto next = reminders_.next_due())
    reminder_alarm_.set(*next, [this] { show_due_reminders(); });
  else
    reminder_alarm_.clear();
}

void PageHandoverCommands::apply_due_tooltip() {
  if (auto tooltip = tooltips_.take_current(Clock::now())) {
    tray_.update(std::move(*tooltip), tray_.link(), std::nullopt);
    desktop_.update_tray(tray_.tooltip(), tray_.menu_items());
  }
  arm_tooltips();
}

void PageHandoverCommands::arm_tooltips() {
  if (const auto next = tooltips_.next_change())
    tooltip_alarm_.set(*next, [this] { apply_due_tooltip(); });
  else
    tooltip_alarm_.clear();
}

}  // namespace zelvo::host
