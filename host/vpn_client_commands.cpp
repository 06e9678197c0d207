#include "host/vpn_client_commands.h"

#include <utility>

#include "host/qr_code.h"
#include "hosting/command_arguments.h"

namespace zelvo::host {

VpnClientCommands::VpnClientCommands(shell::SystemUrlOpener& opener, hosting::HostCommandDispatcher& next, LogLine log)
    : opener_(opener), next_(next), log_(std::move(log)) {}

bool VpnClientCommands::dispatch(const std::string& name, const nlohmann::json& args, hosting::CommandReply reply) {
  const hosting::CommandArguments arguments(name, args);
  if (name == "get_vpn_clients") {
    nlohmann::json installed = nlohmann::json::object();
    std::string line = "VPN clients:";
    for (std::string_view scheme : kVpnClientSchemes) {
      const bool found = opener_.has_handler_for_scheme(std::string(scheme));
      installed[std::string(scheme)] = found;
      line += " " + std::string(scheme) + (found ? " installed" : " not installed") + ",";
    }
    line.pop_back();
    if (log_) log_(line);
    reply(hosting::CommandResult(std::move(installed)));
    return true;
  }
  if (name == "get_subscription_qr") {
    // The URL stays in this process: it is neither logged nor sent anywhere.
    auto made = qr_code_svg(arguments.required_string("text"));
    if (!made) {
      reply(failure(kQrFailurePrefix + made.error()));
    } else {
      reply(hosting::CommandResult(std::move(made->svg)));
    }
    return true;
  }
  return next_.dispatch(name, args, std::move(reply));
}

}  // namespace zelvo::host
