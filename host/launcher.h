// The process's start-up: working folder, first log lines, assembly of the host, the event loop
// and the start-up failure report.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/update/proxy_environment.h"
#include "host/update/update_runner.h"
#include "shell/data_files.h"
#include "shell/desktop_shell.h"
#include "shell/network_proxy.h"
#include "shell/process_environment.h"
#include "shell/single_instance.h"

namespace zelvo::host {

// Everything the launcher takes from the platform; each backend's entry builds it.
struct LauncherPlatform {
  shell::DesktopShell& shell;
  shell::SystemUrlOpener& url_opener;
  shell::ProcessEnvironment& environment;
  shell::LogSink& log_sink;
  shell::RandomSource& random;
  shell::SingleInstanceGuard& instance_guard;
  shell::AutostartStore& autostart;
  // Makes the self-update over the shell's loop, its download going through the proxy `proxy`
  // chooses; may return null when the build has none.
  std::function<std::unique_ptr<UpdateRunner>(shell::EventLoop&, update::ProxyLookup proxy)> make_updater;
  // The user's settings kept by the host, and the loopback connections that find a local proxy;
  // without them the connection setting's commands are missing.
  shell::DataFiles* data_files = nullptr;
  shell::LoopbackConnector* loopback = nullptr;
  // The system's proxy for the update download; null: the environment's.
  shell::SystemProxy* system_proxy = nullptr;
};

// Runs the launcher to its end and returns the process exit code: 0 for a normal end or a
// hand-over to the first instance, 1 after the start-up failure report. `argv` is UTF-8. The report
// is always logged; a missing web view runtime is asked about instead of shown (Yes opens its
// download page), every other failure shows the report.
int run_launcher(int argc, char** argv, LauncherPlatform platform);

// "Zelvo VPN failed to start:\n<error>\n\nLog: <log path>\n\nIf WebView2 is missing, install:\n<link>".
std::string startup_failure_report(const std::string& error, const std::string& log_path);

}  // namespace zelvo::host
