#include "host/launcher.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>

#include "host/bridge_commands.h"
#include "host/download_proxy.h"
#include "host/instance_message.h"
#include "host/launcher_log.h"
#include "host/log_text.h"
#include "host/run_secrets.h"
#include "host/runtime_missing_question.h"
#include "host/service_origin_commands.h"
#include "host/service_proxy_commands.h"
#include "host/service_proxy_setting.h"
#include "host/system_settings.h"
#include "host/test_host_call.h"
#include "host/tray_handlers.h"
#include "host/tray_state.h"
#include "host/web_view_unloading.h"
#include "host/window_fit.h"
#include "host/window_lifecycle.h"
#include "hosting/app_config.h"
#include "hosting/app_identity.h"
#include "hosting/asset_server.h"
#include "hosting/command_bridge.h"
#include "hosting/embedded_assets.h"
#include "hosting/injected_script.h"
#include "hosting/main_frame_policy.h"
#include "hosting/new_window_policy.h"
#include "hosting/outward_url.h"
#include "hosting/page_policy.h"
#include "hosting/url_parts.h"
#include "zelvo_build_settings.h"

namespace zelvo::host {
namespace {

// The folder part of `path`, or "" when it has none.
std::string parent_folder(const std::string& path, char separator) {
  const std::size_t last = path.find_last_of(separator);
  if (last == std::string::npos) return {};
  if (last == 0) return path.substr(0, 1);  // the root itself
  std::string folder = path.substr(0, last);
  if (folder.back() == ':') folder.push_back(separator);  // "C:" alone means that drive's working folder
  return folder;
}

// Makes the program's folder the working folder, so relative paths resolve beside the program.
void enter_program_folder(shell::ProcessEnvironment& environment) {
  const Result<std::string> program = environment.program_path();
  if (!program) return;
  const std::string folder = parent_folder(*program, environment.path_separator());
  if (folder.empty()) return;
  (void)environment.set_working_folder(folder);  // a failure changes nothing but the folder
  log_line("cwd set to " + escaped_for_log(folder));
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

// Test builds take the tray's unload delay from the environment, so tests need not wait minutes.
const char* test_unload_delay() {
#ifdef ZELVO_TESTING
  return std::getenv("ZELVO_TRAY_UNLOAD_DELAY_MS");
#else
  return nullptr;
#endif
}

bool quiet_start_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], kQuietStartSwitch) == 0) return true;
  return false;
}

shell::TrayDeclaration tray_declaration(shell::DesktopShell& desktop, const TrayState& state) {
  return shell::TrayDeclaration{
      .id = std::string(kTrayId),
      .tooltip = state.tooltip(),
      .items = state.menu_items(),
      .icon_rgba_32 = hosting::default_window_icon_rgba(),
      .on_menu_item =
          [&desktop, &state](const std::string& id) {
            if (id != kCopyLinkItemId) return handle_tray_menu_item(id, desktop, desktop);
            // The link itself is never printed or logged.
            if (state.link().empty()) return;
            if (const auto copied = desktop.copy_text(state.link()); !copied)
              std::fprintf(stderr, "zelvo-vpn: the subscription link was not copied: %s\n", copied.error().c_str());
          },
      .on_pointer = [&desktop](const shell::TrayPointerEvent& event) { handle_tray_pointer_event(event, desktop); },
      .on_activate = [&desktop] { show_main_window(desktop); },
  };
}

void open_new_window_request(shell::SystemUrlOpener& opener, const std::string& url) {
  if (hosting::decide_new_window(url) == hosting::NewWindowDecision::Drop) {
    std::fprintf(stderr, "zelvo-vpn: dropped a new-window request for a \"%s:\" URL\n",
                 hosting::url_scheme_lower(url).c_str());
    return;
  }
  // The URL may carry the account's subscription link: never print or log it.
  const std::string scheme = hosting::url_scheme_lower(url);
  const Result<std::string> outward = hosting::outward_url_for_desktop(url);
  if (!outward) {
    std::fprintf(stderr, "zelvo-vpn: dropped a new-window request for a \"%s:\" URL: %s\n", scheme.c_str(),
                 outward.error().c_str());
    return;
  }
  const auto opened = opener.open_url(*outward);
  if (!opened)
    std::fprintf(stderr, "zelvo-vpn: no application took a \"%s:\" URL: %s\n", scheme.c_str(), opened.error().c_str());
  for (std::string_view vpn : kVpnClientSchemes)
    if (scheme == vpn) log_line("VPN hand-off to " + scheme + (opened ? ": handed over" : ": no application took it"));
}

// The view keeps the app origin; outward links open in the desktop's applications.
bool route_main_frame_navigation(shell::SystemUrlOpener& opener, const std::string& url) {
  switch (hosting::decide_main_frame_navigation(url, hosting::kAppOrigin)) {
    case hosting::MainFrameDecision::Load:
      return true;
    case hosting::MainFrameDecision::HandToSystem:
      if (const Result<std::string> outward = hosting::outward_url_for_desktop(url); !outward) {
        std::fprintf(stderr, "zelvo-vpn: dropped a \"%s:\" link: %s\n", hosting::url_scheme_lower(url).c_str(),
                     outward.error().c_str());
      } else if (const auto opened = opener.open_url(*outward); !opened)
        std::fprintf(stderr, "zelvo-vpn: no application took a \"%s:\" link: %s\n",
                     hosting::url_scheme_lower(url).c_str(), opened.error().c_str());
      return false;
    case hosting::MainFrameDecision::Drop:
      std::fprintf(stderr, "zelvo-vpn: the main window stays on its page; dropped a \"%s:\" navigation\n",
                   hosting::url_scheme_lower(url).c_str());
      return false;
  }
  return false;
}

int assemble_and_run(int argc, char** argv, LauncherPlatform& platform,
                     const std::function<int(const Failure&)>& report_failure);

}  // namespace

std::string startup_failure_report(const std::string& error, const std::string& log_path) {
  return std::string(hosting::kProductName) + " failed to start:\n" + error + "\n\nLog: " + log_path +
         "\n\nIf WebView2 is missing, install:\n" + hosting::kWebView2DownloadLink;
}

int run_launcher(int argc, char** argv, LauncherPlatform platform) {
  start_log(platform.log_sink, log_file_path(platform.environment));
  enter_program_folder(platform.environment);
  log_line("launcher starting");

  shell::DesktopShell& desktop = platform.shell;
  auto report_failure = [&](const Failure& failed) {
    const std::string& error = failed.reason;
    // The report's own lines stay lines; the reason inside it may quote outside text. The log keeps
    // the report whatever the user is shown.
    log_line(startup_failure_report(escaped_for_log(error), escaped_for_log(log_file_path())));
    if (failed.kind == ErrorKind::runtime_missing) {
      if (desktop.ask_yes_no(runtime_missing_question(desktop.user_interface_language()))) {
        const Result<void> opened = platform.url_opener.open_url(hosting::kWebView2DownloadLink);
        log_line(opened ? std::string("WebView2 download page opened")
                        : "WebView2 download page did not open: " + escaped_for_log(opened.error()));
      }
      return 1;
    }
    desktop.show_error(startup_failure_report(error, log_file_path()));
    return 1;
  };
  try {
    return assemble_and_run(argc, argv, platform, report_failure);
  } catch (const std::exception& error) {
    return report_failure(failure(error.what()));
  }
}

namespace {

int assemble_and_run(int argc, char** argv, LauncherPlatform& platform,
                     const std::function<int(const Failure&)>& report_failure) {
  shell::DesktopShell& desktop = platform.shell;
  // Hide-on-close is on at every start and never stored.
  auto minimize_to_tray = std::make_shared<std::atomic<bool>>(true);
  SystemSettings settings(minimize_to_tray, platform.autostart,
                          [&platform] { return platform.environment.program_path(); });
  // The connection setting holds for the web view and the update download alike.
  std::optional<ServiceProxySetting> proxy_setting;
  if (platform.data_files) proxy_setting.emplace(*platform.data_files, [](const std::string& line) { log_line(line); });
  std::unique_ptr<UpdateRunner> updater =
      platform.make_updater
          ? platform.make_updater(desktop, proxy_setting ? download_proxy_lookup(*proxy_setting, platform.system_proxy)
                                                         : update::ProxyLookup{})
          : nullptr;
  HostCommands host_commands(settings, updater.get(), [&platform] { return platform.environment.computer_name(); });
  ServiceOriginCommands service_origins(data_folder(platform.environment), hosting::kIdentifier,
                                        [&updater](std::string_view text, std::string_view signature) -> Result<void> {
                                          if (!updater) return failure("this build cannot check signatures");
                                          return updater->verify_release_signature(text, signature);
                                        });
  std::optional<ServiceProxyCommands> proxy_commands;
  if (proxy_setting && platform.loopback)
    proxy_commands.emplace(desktop, *proxy_setting, *platform.loopback,
                           LocalProxySearch{.ports = local_proxy_ports(),
                                            .target = probe_target_of_origin(build::kApiBase).value_or(ProbeTarget{})});
  VpnClientCommands vpn_client_commands(platform.url_opener, [](const std::string& line) { log_line(line); });
  TrayState tray_state;
  DesktopCommands desktop_commands(desktop, tray_state);
  const shell::WebViewUnloading run_unloading = web_view_unloading(test_unload_delay());
  PageHandoverCommands page_handover(
      desktop, tray_state, [&desktop, run_unloading](bool enabled, std::optional<std::chrono::minutes> delay) {
        desktop.set_web_view_unloading(
            with_user_setting(run_unloading, test_unload_delay() != nullptr, enabled, delay));
      });
  hosting::PlatformOperations platform_operations(desktop, platform.url_opener);
  const hosting::CommandTable commands =
      bridge_command_table({host_commands, desktop_commands, vpn_client_commands, page_handover, service_origins,
                            platform_operations, proxy_commands ? &*proxy_commands : nullptr});
  const Result<std::string> run_key = make_run_key(platform.random);
  if (!run_key) return report_failure(run_key.failure());
  hosting::CommandBridge bridge(*run_key, commands);
  // The page may call the built-in origins and those of the kept list; a new list widens that at once.
  hosting::AssetServer assets = hosting::AssetServer::from_build([&platform] { return random_u64(platform.random); },
                                                                 service_origins.listed_origins());
  service_origins.on_change([&assets](const std::vector<std::string>& listed) {
    assets.set_policy(hosting::policy_allowing(hosting::kContentSecurityPolicy, hosting::service_origins_with(listed)));
    log_line("service origin list kept: " + std::to_string(listed.size()) + " origin(s)");
  });

  // A second launch hands its arguments over and ends before any window or tray exists. The first
  // instance only brings its window forward: the arguments and folder handed over are not used.
  const InstanceMessage message = current_instance_message(platform.environment.working_folder(), argc, argv);
  const auto role = platform.instance_guard.acquire(encode_instance_payload(message),
                                                    [&desktop](std::string) { show_main_window(desktop); });
  if (role == shell::SingleInstanceGuard::Role::HandedOver) return 0;

  if (auto initialised = desktop.init(); !initialised) return report_failure(initialised.failure());

  shell::WebViewHooks hooks{
      .serve = [&assets](const std::string& url) -> Result<shell::SchemeResponse> {
        auto served = assets.serve(url);
        if (!served) return failure(served.error());
        return shell::SchemeResponse{served->status, std::move(served->headers), std::move(served->body)};
      },
      .document_start_script = hosting::injected_bridge_script(*run_key, desktop.bridge_transport()),
      .on_bridge_message =
          [&bridge](std::string_view message_json, std::string source_url, std::unique_ptr<shell::BridgeReply> reply) {
            bridge.handle(message_json, {hosting::kMainWindowLabel, hosting::url_origin(source_url)}, std::move(reply));
          },
      .on_new_window = [&platform](const std::string& url) { open_new_window_request(platform.url_opener, url); },
      .on_main_frame_navigation =
          [&platform](const std::string& url) { return route_main_frame_navigation(platform.url_opener, url); },
      .window_icon_rgba_32 = hosting::default_window_icon_rgba(),
      .profile_folder =
          platform.environment.local_app_data() + platform.environment.path_separator() + hosting::kIdentifier,
      .trusted_dev_cert_pem = build::kTrustedDevCertPem,
      .network_proxy = {},  // the backend's, from set_network_proxy
      .automation = automation_requested(argc, argv),
      .on_web_view_presence =
          [](bool loaded) { log_line(loaded ? "web view loaded again on show" : "web view unloaded while hidden"); },
  };
  desktop.set_web_view_unloading(run_unloading);

  // A quiet start (at login) makes the window without showing it; the page loads all the same.
  const bool quiet = quiet_start_requested(argc, argv);
  shell::WindowDeclaration window_declaration = hosting::kMainWindow;
  if (quiet) window_declaration.visible = false;

  const int exit_code = desktop.run([&]() -> Result<void> {
    // Fitted to the monitor's work area: the declared size is for an ordinary screen at 1x.
    window_declaration = fitted_declaration(window_declaration, desktop.main_window_room());
    if (auto created = desktop.create_main_window(window_declaration, std::move(hooks)); !created) return created;
    // Tray: an icon with its two-item menu.
    if (!hosting::default_window_icon_rgba().empty()) {
      if (auto added = desktop.add_tray(tray_declaration(desktop, tray_state)); !added) return added;
    }
    // Close handling, then the window comes forward (or, at a quiet start, stays back).
    if (desktop.find_window(hosting::kMainWindowLabel))
      desktop.on_main_window_close([minimize_to_tray, &desktop] {
        return handle_close_request(*minimize_to_tray, desktop.tray_host_present(), desktop);
      });
    show_main_window_at_start(desktop, quiet, desktop.tray_host_present());
    if (auto call = test_host_call_requested(argc, argv))
      desktop.post([call = std::move(*call), &commands, &desktop] { run_test_host_call(call, commands, desktop); });
    return success();
  });
  if (const Result<void> outcome = desktop.run_outcome(); !outcome) return report_failure(outcome.failure());
  return exit_code;
}

}  // namespace
}  // namespace zelvo::host
