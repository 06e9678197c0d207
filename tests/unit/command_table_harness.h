// The whole command table of the bridge over in-memory platforms, called as the page calls it.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_shell.h"
#include "host/bridge_commands.h"

namespace zelvo::testing {

// The data folder in memory.
class MemoryDataFiles final : public shell::DataFiles {
 public:
  Result<std::optional<std::string>> read(const std::string& name, std::size_t) override {
    const auto found = files.find(name);
    return found == files.end() ? std::optional<std::string>() : std::optional<std::string>(found->second);
  }
  Result<void> replace(const std::string& name, std::string_view contents) override {
    files[name] = std::string(contents);
    return success();
  }
  Result<void> remove(const std::string& name) override {
    files.erase(name);
    return success();
  }
  std::map<std::string, std::string> files;
};

// No local proxy listens.
class RefusingLoopback final : public shell::LoopbackConnector {
 public:
  Result<std::unique_ptr<shell::LoopbackConnection>> connect(std::uint16_t, std::chrono::milliseconds) override {
    return failure("connection refused");
  }
};

class CommandTableHarness {
 public:
  // `desktop` must outlive the harness; `updater` may be null (a build without one).
  explicit CommandTableHarness(shell::DesktopShell& desktop, host::UpdateRunner* updater = nullptr)
      : host(settings, updater),
        desktop_commands(desktop, tray),
        vpn_clients(opener, [this](const std::string& line) { log.push_back(line); }),
        page_handover(
            desktop, tray,
            [this](bool on, std::optional<std::chrono::minutes> delay) { unloading_set.emplace_back(on, delay); }),
        service_origins(data_folder, "zelvo-test",
                        [](std::string_view, std::string_view) -> Result<void> { return failure("no key here"); }),
        proxy_setting(data_files, [](const std::string&) {}),
        service_proxy(desktop, proxy_setting, loopback, {.ports = {}, .target = {}}),
        platform(desktop, opener),
        table(host::bridge_command_table(
            {host, desktop_commands, vpn_clients, page_handover, service_origins, platform, &service_proxy})) {}

  // The answer the row named `name` gives for a call from `window`, or the failure "no answer"
  // ("no such command" where no row has the name). A row that works on a thread of its own (the
  // local proxy search) answers from there: its answer is waited for, a few seconds at most.
  hosting::CommandResult run(const std::string& name, const nlohmann::json& args = nullptr,
                             const std::string& window = "main") {
    const hosting::CommandRow* row = table.find(name);
    if (!row) return failure("no such command");
    auto answer = std::make_shared<std::promise<hosting::CommandResult>>();
    std::future<hosting::CommandResult> answered = answer->get_future();
    hosting::CommandTable::run(*row, args, window,
                               [answer](hosting::CommandResult r) { answer->set_value(std::move(r)); });
    if (answered.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
      return hosting::CommandResult(failure("no answer"));
    return answered.get();
  }

  FakeUrlOpener opener;
  FakeAutostart autostart;
  std::shared_ptr<std::atomic<bool>> minimize_to_tray = std::make_shared<std::atomic<bool>>(true);
  host::SystemSettings settings{minimize_to_tray, autostart,
                                [] { return Result<std::string>("/opt/Zelvo VPN/zelvo-vpn"); }};
  std::vector<std::string> log;  // the VPN client commands' lines
  std::vector<std::pair<bool, std::optional<std::chrono::minutes>>> unloading_set;
  host::TrayState tray;
  host::HostCommands host;
  host::DesktopCommands desktop_commands;
  host::VpnClientCommands vpn_clients;
  host::PageHandoverCommands page_handover;
  // A folder with no kept list: nothing is written unless a list verifies, which none does here.
  std::string data_folder = "/nonexistent/zelvo-command-table";
  host::ServiceOriginCommands service_origins;
  MemoryDataFiles data_files;
  RefusingLoopback loopback;
  host::ServiceProxySetting proxy_setting;
  host::ServiceProxyCommands service_proxy;
  hosting::PlatformOperations platform;
  hosting::CommandTable table;
};

}  // namespace zelvo::testing
