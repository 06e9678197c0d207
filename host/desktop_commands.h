// The bridge commands that reach the desktop around the window: the clipboard, the tray's state
// and desktop notifications. Every other name goes on to the next dispatcher.
#pragma once

#include <cstddef>

#include "host/tray_state.h"
#include "hosting/host_command_dispatcher.h"
#include "shell/desktop_shell.h"

namespace zelvo::host {

class DesktopCommands final : public hosting::HostCommandDispatcher {
 public:
  // Runs on the main thread, like the bridge.
  DesktopCommands(shell::DesktopShell& desktop, TrayState& tray, hosting::HostCommandDispatcher& next);

  // copy_text {text}: the text on the clipboard, or "copy failed: <reason>".
  // set_tray_state {tooltip, link?, show_label?, copy_label?, quit_label?}: the tray's tooltip and
  //   menu follow (a copy item while `link` is not empty); control characters become spaces.
  // get_tray_available: true while a tray host shows the icon (closing then hides the window).
  // show_notification {title, body}: a desktop notification whose click shows the window, or
  //   "notification failed: <reason>".
  bool dispatch(const std::string& name, const nlohmann::json& args, hosting::CommandReply reply) override;

 private:
  shell::DesktopShell& desktop_;
  TrayState& tray_;
  hosting::HostCommandDispatcher& next_;
};

// Longest texts accepted, in bytes: a clipboard text, a tray text, a notification's title and body.
inline constexpr std::size_t kMaxCopyTextBytes = 64 * 1024;
inline constexpr std::size_t kMaxTrayTextBytes = 512;
inline constexpr std::size_t kMaxTrayLinkBytes = 8 * 1024;
inline constexpr std::size_t kMaxNotificationTitleBytes = 256;
inline constexpr std::size_t kMaxNotificationBodyBytes = 2048;

}  // namespace zelvo::host
