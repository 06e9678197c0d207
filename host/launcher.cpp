#include "host/launcher.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/host_commands.h"
#include "host/instance_message.h"
#include "host/launcher_log.h"
#include "host/system_settings.h"
#include "host/tray_handlers.h"
#include "host/vpn_client_commands.h"
#include "host/window_lifecycle.h"
#include "hosting/app_config.h"
#include "hosting/app_identity.h"
#include "hosting/asset_server.h"
#include "hosting/command_bridge.h"
#include "hosting/embedded_assets.h"
#include "hosting/injected_script.h"
#include "hosting/new_window_policy.h"
#include "hosting/platform_operations.h"
#include "hosting/url_parts.h"
#include "shell/posix/program_path.h"
#include "shell/posix/system_random.h"
#include "shell/posix/single_instance_guard.h"
#include "shell/posix/xdg_autostart.h"
#include "zelvo_build_settings.h"

namespace zelvo::host {
namespace {

constexpr char kWebView2DownloadLink[] = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

// Makes the program's folder the working folder, so relative paths resolve beside the program.
void enter_program_folder() {
  std::string program;
  try {
    program = shell::posix::running_program_path();
  } catch (const std::exception&) {
    return;
  }
  const std::filesystem::path folder = std::filesystem::path(program).parent_path();
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::current_path(folder, ignored);
  log_line("cwd set to " + folder.string());
}

bool automation_requested(int argc, char** argv) {
#ifdef ZELVO_TESTING
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) return true;
#else
  (void)argc;
  (void)argv;
#endif
  return false;
}

// Adapts the shell's reply to the bridge's responder.
class ShellResponder : public hosting::BridgeResponder {
 public:
  explicit ShellResponder(std::unique_ptr<shell::BridgeReply> reply) : reply_(std::move(reply)) {}
  void resolve(const nlohmann::json& value) override { reply_->resolve_json(value.dump()); }
  void reject(const std::string& text) override { reply_->reject(text); }

 private:
  std::unique_ptr<shell::BridgeReply> reply_;
};

}  // namespace

std::string startup_failure_report(const std::string& error, const std::string& log_path) {
  return "Zelvo VPN failed to start:\n" + error + "\n\nLog: " + log_path + "\n\nIf WebView2 is missing, install:\n" +
         kWebView2DownloadLink;
}

int run_launcher(int argc, char** argv, LauncherPlatform platform) {
  enter_program_folder();
  log_line("launcher starting");

  shell::DesktopShell& desktop = platform.shell;
  auto report_failure = [&](const std::string& error) {
    const std::string report = startup_failure_report(error, log_file_path());
    log_line(report);
    desktop.show_error(report);
    return 1;
  };

  try {
    // Hide-on-close is on at every start and never stored.
    auto minimize_to_tray = std::make_shared<std::atomic<bool>>(true);

    shell::posix::SingleInstanceGuard guard(shell::posix::default_instance_socket_name(),
                                            [&desktop](std::vector<std::string>, std::string) {
                                              show_main_window(desktop);
                                            });

    shell::posix::XdgAutostart autostart;
    SystemSettings settings(minimize_to_tray, autostart, [] { return shell::posix::running_program_path(); });
    std::unique_ptr<UpdateRunner> updater = platform.make_updater ? platform.make_updater(desktop) : nullptr;
    HostCommands host_commands(settings, updater.get());
    VpnClientCommands commands(platform.url_opener, host_commands, [](const std::string& line) { log_line(line); });
    hosting::PlatformOperations platform_operations(desktop, platform.url_opener);
    const std::string run_key = shell::posix::make_run_key();
    hosting::CommandBridge bridge(run_key, commands, platform_operations);
    const hosting::AssetServer assets = hosting::AssetServer::from_build(shell::posix::random_u64);

    // A second launch hands its arguments over and ends before any window or tray exists.
    const auto role = guard.acquire(current_instance_message(argc, argv));
    if (role == shell::posix::SingleInstanceGuard::Outcome::HandedOver) return 0;

    if (auto error = desktop.init()) return report_failure(*error);
    if (role == shell::posix::SingleInstanceGuard::Outcome::First)
      desktop.watch_fd(guard.listening_fd(), [&guard] { guard.handle_incoming(); });

    shell::WebViewHooks hooks;
    hooks.serve = [&assets](const std::string& url) -> std::pair<std::optional<shell::SchemeResponse>, std::string> {
      auto served = assets.serve(url);
      if (auto* missing = std::get_if<hosting::AssetNotFound>(&served)) return {std::nullopt, missing->reason};
      auto& found = std::get<hosting::AssetResponse>(served);
      return {shell::SchemeResponse{found.status, std::move(found.headers), std::move(found.body)}, {}};
    };
    hooks.document_start_script = hosting::injected_bridge_script(run_key);
    hooks.on_bridge_message = [&bridge](const std::string& message, const std::string& page_url,
                                        std::unique_ptr<shell::BridgeReply> reply) {
      bridge.handle(message, {hosting::kMainWindowLabel, hosting::url_origin(page_url)},
                    std::make_shared<ShellResponder>(std::move(reply)));
    };
    hooks.on_new_window = [&platform](const std::string& url) {
      if (hosting::decide_new_window(url) == hosting::NewWindowDecision::Drop) {
        std::fprintf(stderr, "zelvo-vpn: dropped a new-window request for a \"%s:\" URL\n",
                     hosting::url_scheme_lower(url).c_str());
        return;
      }
      // The URL may carry the account's subscription link: never print or log it.
      const std::string scheme = hosting::url_scheme_lower(url);
      const auto error = platform.url_opener.open_url(url);
      if (error)
        std::fprintf(stderr, "zelvo-vpn: no application took a \"%s:\" URL: %s\n", scheme.c_str(), error->c_str());
      for (std::string_view vpn : kVpnClientSchemes)
        if (scheme == vpn) log_line("VPN hand-off to " + scheme + (error ? ": no application took it" : ": handed over"));
    };
    hooks.window_icon_rgba_32 = hosting::default_window_icon_rgba();
    hooks.profile_folder = local_app_data() + "/" + hosting::kIdentifier;
    hooks.trusted_dev_cert_pem = build::kTrustedDevCertPem;
    hooks.automation = automation_requested(argc, argv);

    const int exit_code = desktop.run([&]() -> std::optional<std::string> {
      if (auto error = desktop.create_main_window(hosting::kMainWindow, std::move(hooks))) return error;
      // Tray: an icon with its two-item menu.
      if (!hosting::default_window_icon_rgba().empty()) {
        shell::TrayDeclaration tray;
        tray.id = "zelvo-vpn";
        tray.tooltip = std::string(kTrayTooltip);
        for (const auto& item : kTrayMenuItems) tray.items.push_back({std::string(item.id), std::string(item.text)});
        tray.icon_rgba_32 = hosting::default_window_icon_rgba();
        tray.on_menu_item = [&desktop](const std::string& id) { handle_tray_menu_item(id, desktop, desktop); };
        if (auto error = desktop.add_tray(std::move(tray))) return error;
      }
      // Close handling, then the window comes forward.
      if (desktop.find_window(hosting::kMainWindowLabel))
        desktop.on_main_window_close(
            [minimize_to_tray, &desktop] { return handle_close_request(*minimize_to_tray, desktop); });
      show_main_window(desktop);
      return std::nullopt;
    });
    if (auto failure = desktop.run_failure()) return report_failure(*failure);
    return exit_code;
  } catch (const std::exception& error) {
    return report_failure(error.what());
  }
}

}  // namespace zelvo::host
