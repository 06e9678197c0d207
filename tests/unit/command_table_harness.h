// The whole command table of the bridge over in-memory platforms, called as the page calls it.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_shell.h"
#include "host/bridge_commands.h"

namespace zelvo::testing {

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
        platform(desktop, opener),
        table(host::bridge_command_table(
            {host, desktop_commands, vpn_clients, page_handover, service_origins, platform})) {}

  // The answer given at once by the row named `name` for a call from `window`, or the failure
  // "no answer" ("no such command" where no row has the name).
  hosting::CommandResult run(const std::string& name, const nlohmann::json& args = nullptr,
                             const std::string& window = "main") {
    const hosting::CommandRow* row = table.find(name);
    if (!row) return failure("no such command");
    std::optional<hosting::CommandResult> answer;
    hosting::CommandTable::run(*row, args, window, [&answer](hosting::CommandResult r) { answer = std::move(r); });
    return answer ? std::move(*answer) : hosting::CommandResult(failure("no answer"));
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
  hosting::PlatformOperations platform;
  hosting::CommandTable table;
};

}  // namespace zelvo::testing
