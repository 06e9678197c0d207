// The bridge commands of the settings row "Connection to the service": the user's proxy (read,
// checked and stored, handed to the web view) and the search for a local proxy. Their rows are in
// host/bridge_commands.cpp.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/local_proxy_finder.h"
#include "host/service_proxy_setting.h"
#include "hosting/command_result.h"
#include "shell/desktop_shell.h"
#include "shell/network_proxy.h"

namespace zelvo::host {

struct LocalProxySearch {
  std::vector<std::uint16_t> ports;
  ProbeTarget target;
  std::chrono::milliseconds wait{1500};
};

class ServiceProxyCommands final {
 public:
  // Main thread only, like the bridge. Hands the stored choice to the web view at once.
  ServiceProxyCommands(shell::DesktopShell& desktop, ServiceProxySetting& setting, shell::LoopbackConnector& connector,
                       LocalProxySearch search);
  // Waits for a search still running.
  ~ServiceProxyCommands();

  // get_service_proxy: {proxy: "<scheme>://host:port" or null, next_start: bool} (next_start: a
  //   choice made in this run reaches the web view only at the next start).
  // set_service_proxy {proxy: text or null (directly)}: checks, stores and applies it; answers
  //   {next_start}. A text that is no usable proxy fails with the code proxy_refused.
  // find_local_proxy: {proxy: "<scheme>://127.0.0.1:<port>" or null}; answered later. One at a time.
  nlohmann::json current_answer() const;
  hosting::CommandResult choose(const std::optional<std::string>& text);
  void find(hosting::CommandReply reply);

 private:
  shell::DesktopShell& desktop_;
  ServiceProxySetting& setting_;
  shell::LoopbackConnector& connector_;
  const LocalProxySearch search_;
  bool next_start_ = false;
  std::jthread finder_;
  std::shared_ptr<std::atomic<bool>> finding_ = std::make_shared<std::atomic<bool>>(false);
};

// The ports a search tries: the usual ones; test builds take ZELVO_LOCAL_PROXY_PORTS ("p1,p2,…") instead.
std::vector<std::uint16_t> local_proxy_ports();

}  // namespace zelvo::host
