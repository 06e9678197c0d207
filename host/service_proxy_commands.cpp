/*
 * Connects the stored proxy choice, the web view and a background search for a local proxy. A new
 * choice is parsed, then stored, then handed to the web view, and a failure in either of the first
 * two steps leaves the later ones undone. The search runs on its own thread and posts its answer
 * through the desktop shell, while a shared flag keeps a second search from starting.
 */
#include "host/service_proxy_commands.h"

#include <cstdlib>
#include <iterator>
#include <utility>

namespace zelvo::host {

using hosting::CommandResult;

std::vector<std::uint16_t> local_proxy_ports() {
#ifdef ZELVO_TESTING
  if (const char* listed = std::getenv("ZELVO_LOCAL_PROXY_PORTS"); listed && *listed)
    if (auto ports = parse_port_list(listed)) return *ports;
#endif
  return {std::begin(kUsualLocalProxyPorts), std::end(kUsualLocalProxyPorts)};
}

ServiceProxyCommands::ServiceProxyCommands(shell::DesktopShell& desktop, ServiceProxySetting& setting,
                                           shell::LoopbackConnector& connector, LocalProxySearch search)
    : desktop_(desktop), setting_(setting), connector_(connector), search_(std::move(search)) {
  const std::optional<ProxyAddress> chosen = setting_.current();
  (void)desktop_.set_network_proxy(chosen ? chosen->url() : std::string());
}

ServiceProxyCommands::~ServiceProxyCommands() = default;

nlohmann::json ServiceProxyCommands::current_answer() const {
  const std::optional<ProxyAddress> chosen = setting_.current();
  return {{"proxy", chosen ? nlohmann::json(chosen->url()) : nlohmann::json(nullptr)}, {"next_start", next_start_}};
}

CommandResult ServiceProxyCommands::choose(const std::optional<std::string>& text) {
  std::optional<ProxyAddress> chosen;
  if (text) {
    Result<ProxyAddress> parsed = parse_proxy_address(*text);
    if (!parsed) return parsed.failure();
    chosen = std::move(parsed).value();
  }
  // Choosing the held value again writes no file and leaves the web view alone.
  if (chosen == setting_.current()) return current_answer();
  if (const Result<void> stored = setting_.choose(chosen); !stored) return stored.failure();
  // Once set, the flag stays set for the life of this object, whatever later choices return.
  if (desktop_.set_network_proxy(chosen ? chosen->url() : std::string()) == shell::ProxyTakesEffect::next_start)
    next_start_ = true;
  return current_answer();
}

void ServiceProxyCommands::find(hosting::CommandReply reply) {
  if (finding_->exchange(true)) return reply(failure("a search for a local proxy is already running"));
  // The previous search has ended (finding_ was false): joining it here does not wait.
  finder_ = std::jthread([this, reply = std::move(reply), finding = finding_](std::stop_token) {
    const std::optional<ProxyAddress> found = find_local_proxy(connector_, search_.ports, search_.target, search_.wait);
    // The task holds copies and not `this`, so it does not need this object when it runs. The flag
    // is cleared before the reply, so a reply that starts another search is not refused.
    desktop_.post([reply, finding, found] {
      finding->store(false);
      reply(CommandResult(nlohmann::json{{"proxy", found ? nlohmann::json(found->url()) : nlohmann::json(nullptr)}}));
    });
  });
}

}  // namespace zelvo::host
