#include "host/desktop_commands.h"

#include <optional>
#include <utility>

#include "host/window_lifecycle.h"
#include "hosting/command_arguments.h"
#include "hosting/utf8.h"

namespace zelvo::host {

using hosting::CommandArguments;
using hosting::CommandResult;

namespace {

// Tooltips, menu items and notification titles are one line each.
std::string one_line(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

// A tray text that would not fit is cut at a character, not refused: the rest of the update (the
// copy item above all) still applies.
std::string tray_text(std::string text) { return hosting::cut_utf8(one_line(std::move(text)), kMaxTrayTextBytes); }

Failure too_long(const std::string& command, const char* key, std::size_t limit) {
  return failure("invalid args `" + std::string(key) + "` for command `" + command + "`: longer than " +
                     std::to_string(limit) + " bytes",
                 ErrorKind::invalid_arguments);
}

}  // namespace

DesktopCommands::DesktopCommands(shell::DesktopShell& desktop, TrayState& tray, hosting::HostCommandDispatcher& next)
    : desktop_(desktop), tray_(tray), next_(next) {}

bool DesktopCommands::dispatch(const std::string& name, const nlohmann::json& args, hosting::CommandReply reply) {
  const CommandArguments arguments(name, args);
  if (name == "copy_text") {
    const std::string text = arguments.required_string("text");
    if (text.size() > kMaxCopyTextBytes) {
      reply(too_long(name, "text", kMaxCopyTextBytes));
      return true;
    }
    const Result<void> copied = desktop_.copy_text(text);
    reply(copied ? CommandResult(nullptr) : failure("copy failed: " + copied.error()));
  } else if (name == "set_tray_state") {
    std::string tooltip = arguments.required_string("tooltip");
    std::string link = arguments.optional_string("link").value_or("");
    std::optional<std::string> show = arguments.optional_string("show_label");
    std::optional<std::string> copy = arguments.optional_string("copy_label");
    std::optional<std::string> quit = arguments.optional_string("quit_label");
    if (link.size() > kMaxTrayLinkBytes) return reply(too_long(name, "link", kMaxTrayLinkBytes)), true;
    std::optional<TrayTexts> texts;
    if (show || copy || quit) {
      texts = TrayTexts{tray_text(show.value_or("")), tray_text(copy.value_or("")), tray_text(quit.value_or(""))};
    }
    tray_.update(tray_text(std::move(tooltip)), std::move(link), std::move(texts));
    desktop_.update_tray(tray_.tooltip(), tray_.menu_items());
    reply(CommandResult(nullptr));
  } else if (name == "get_tray_available") {
    reply(CommandResult(desktop_.tray_host_present()));
  } else if (name == "show_notification") {
    const std::string title = one_line(arguments.required_string("title"));
    const std::string body = arguments.required_string("body");
    if (title.size() > kMaxNotificationTitleBytes)
      return reply(too_long(name, "title", kMaxNotificationTitleBytes)), true;
    if (body.size() > kMaxNotificationBodyBytes) return reply(too_long(name, "body", kMaxNotificationBodyBytes)), true;
    const Result<void> shown = desktop_.notify(title, body, [this] { show_main_window(desktop_); });
    reply(shown ? CommandResult(nullptr) : failure("notification failed: " + shown.error()));
  } else {
    return next_.dispatch(name, args, std::move(reply));
  }
  return true;
}

}  // namespace zelvo::host
