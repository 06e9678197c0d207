#include "host/vpn_client_commands.h"

#include <string_view>
#include <utility>

#include "host/qr_code.h"

namespace zelvo::host {

VpnClientCommands::VpnClientCommands(shell::SystemUrlOpener& opener, LogLine log)
    : opener_(opener), log_(std::move(log)) {}

hosting::CommandResult VpnClientCommands::installed_clients() {
  nlohmann::json installed = nlohmann::json::object();
  std::string line = "VPN clients:";
  for (std::string_view scheme : kVpnClientSchemes) {
    const bool found = opener_.has_handler_for_scheme(std::string(scheme));
    installed[std::string(scheme)] = found;
    line += " " + std::string(scheme) + (found ? " installed" : " not installed") + ",";
  }
  line.pop_back();
  if (log_) log_(line);
  return hosting::CommandResult(std::move(installed));
}

hosting::CommandResult VpnClientCommands::subscription_qr(const std::string& text) {
  // The URL stays in this process: it is neither logged nor sent anywhere.
  auto made = qr_code_svg(text);
  if (!made) return failure(kQrFailurePrefix + made.error());
  return hosting::CommandResult(std::move(made->svg));
}

}  // namespace zelvo::host
