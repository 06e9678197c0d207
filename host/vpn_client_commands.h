// The bridge commands of the connection view: which VPN clients are installed, and the QR code
// of the subscription URL. Their rows are in host/bridge_commands.cpp.
#pragma once

#include <functional>
#include <string>

#include "hosting/command_result.h"
#include "hosting/new_window_policy.h"
#include "shell/shell.h"

namespace zelvo::host {

using hosting::kVpnClientSchemes;

class VpnClientCommands final {
 public:
  using LogLine = std::function<void(const std::string&)>;
  // Runs on the main thread, like the bridge.
  VpnClientCommands(shell::SystemUrlOpener& opener, LogLine log);

  // get_vpn_clients: {"hiddify": bool, "v2rayn": bool, "v2rayng": bool, "clash": bool}, true where the desktop
  //   has a default application for the scheme; the answer is logged (schemes only).
  hosting::CommandResult installed_clients();
  // get_subscription_qr: the QR code of `text` as an SVG document, or an error text.
  hosting::CommandResult subscription_qr(const std::string& text);

 private:
  shell::SystemUrlOpener& opener_;
  LogLine log_;
};

// The error text of get_subscription_qr: this prefix, then the reason.
inline constexpr const char kQrFailurePrefix[] = "QR code failed: ";

}  // namespace zelvo::host
