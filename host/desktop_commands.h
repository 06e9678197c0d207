// The bridge commands that reach the desktop around the window: the clipboard, the tray's state
// and desktop notifications. Their rows are in host/bridge_commands.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "host/tray_state.h"
#include "hosting/command_result.h"
#include "shell/desktop_shell.h"

namespace zelvo::host {

// What set_tray_state hands over: the tooltip, the subscription link ("" for none) and, where any is
// given, the menu's labels (an empty label keeps the item's text).
struct TrayStateUpdate {
  std::string tooltip;
  std::string link;
  std::optional<std::string> show_label, copy_label, quit_label;
};

class DesktopCommands final {
 public:
  // Runs on the main thread, like the bridge.
  DesktopCommands(shell::DesktopShell& desktop, TrayState& tray);

  // copy_text: the text on the clipboard, or "copy failed: <reason>".
  hosting::CommandResult copy_text(const std::string& text);
  // set_tray_state: the tray's tooltip and menu follow (a copy item while the link is not empty);
  // control characters become spaces; a text too long is cut at a character.
  hosting::CommandResult set_tray_state(TrayStateUpdate update);
  // get_tray_available: true while a tray host shows the icon (closing then hides the window).
  bool tray_available();
  // show_notification: a desktop notification whose click shows the window, or
  // "notification failed: <reason>".
  hosting::CommandResult show_notification(const std::string& title, const std::string& body);

 private:
  shell::DesktopShell& desktop_;
  TrayState& tray_;
};

// Longest texts accepted, in bytes: a clipboard text, a tray text, a notification's title and body.
inline constexpr std::size_t kMaxCopyTextBytes = 64 * 1024;
inline constexpr std::size_t kMaxTrayTextBytes = 512;
inline constexpr std::size_t kMaxTrayLinkBytes = 8 * 1024;
inline constexpr std::size_t kMaxNotificationTitleBytes = 256;
inline constexpr std::size_t kMaxNotificationBodyBytes = 2048;

// Tooltips, menu items and notification titles are one line each: control characters become spaces.
std::string one_line(std::string text);

}  // namespace zelvo::host
