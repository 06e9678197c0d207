#include "host/desktop_commands.h"

#include <utility>

#include "host/window_lifecycle.h"
#include "hosting/utf8.h"

namespace zelvo::host {

using hosting::CommandResult;

std::string one_line(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return text;
}

namespace {

// A tray text that would not fit is cut at a character, not refused: the rest of the update (the
// copy item above all) still applies.
std::string tray_text(std::string text) { return hosting::cut_utf8(one_line(std::move(text)), kMaxTrayTextBytes); }

}  // namespace

DesktopCommands::DesktopCommands(shell::DesktopShell& desktop, TrayState& tray) : desktop_(desktop), tray_(tray) {}

CommandResult DesktopCommands::copy_text(const std::string& text) {
  const Result<void> copied = desktop_.copy_text(text);
  return copied ? CommandResult(nullptr) : failure("copy failed: " + copied.error());
}

CommandResult DesktopCommands::set_tray_state(TrayStateUpdate update) {
  std::optional<TrayTexts> texts;
  if (update.show_label || update.copy_label || update.quit_label) {
    texts = TrayTexts{tray_text(update.show_label.value_or("")), tray_text(update.copy_label.value_or("")),
                      tray_text(update.quit_label.value_or(""))};
  }
  tray_.update(tray_text(std::move(update.tooltip)), std::move(update.link), std::move(texts));
  desktop_.update_tray(tray_.tooltip(), tray_.menu_items());
  return CommandResult(nullptr);
}

bool DesktopCommands::tray_available() { return desktop_.tray_host_present(); }

CommandResult DesktopCommands::show_notification(const std::string& title, const std::string& body) {
  const Result<void> shown = desktop_.notify(one_line(title), body, [this] { show_main_window(desktop_); });
  return shown ? CommandResult(nullptr) : failure("notification failed: " + shown.error());
}

}  // namespace zelvo::host
