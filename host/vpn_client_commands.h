// The bridge commands of the connection view: which VPN clients are installed, and the QR code
// of the subscription URL. Every other name goes on to the next dispatcher.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "hosting/host_command_dispatcher.h"
#include "hosting/new_window_policy.h"
#include "shell/shell.h"

namespace zelvo::host {

using hosting::kVpnClientSchemes;

class VpnClientCommands final : public hosting::HostCommandDispatcher {
 public:
  using LogLine = std::function<void(const std::string&)>;
  // Runs on the main thread, like the bridge; `next` answers every other command name.
  VpnClientCommands(shell::SystemUrlOpener& opener, hosting::HostCommandDispatcher& next, LogLine log);

  // get_vpn_clients: {"hiddify": bool, "v2rayn": bool, "v2rayng": bool, "clash": bool}, true where the desktop
  //   has a default application for the scheme; the answer is logged (schemes only).
  // get_subscription_qr {text}: the QR code of `text` as an SVG document, or an error text.
  bool dispatch(const std::string& name, const nlohmann::json& args, hosting::CommandReply reply) override;

 private:
  shell::SystemUrlOpener& opener_;
  hosting::HostCommandDispatcher& next_;
  LogLine log_;
};

// The error text of get_subscription_qr: this prefix, then the reason.
inline constexpr const char kQrFailurePrefix[] = "QR code failed: ";

}  // namespace zelvo::host
