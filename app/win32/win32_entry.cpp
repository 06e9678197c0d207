// Entry of the launcher on Windows: builds the Win32 shell and facilities and hands them to the
// portable host: the program's composition root, above both.
// Arguments arrive as UTF-16 and travel on as UTF-8.
// Winsock before <windows.h>.
#include "shell/win32/win32_socket.h"
// <windows.h> after Winsock, and before <shellapi.h>, which needs it.
#include <windows.h>
// Needs <windows.h> before it.
#include <shellapi.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "host/launcher.h"
#include "host/launcher_log.h"
#include "host/update/update_command.h"
#include "hosting/app_identity.h"
#include "shell/win32/win32_autostart.h"
#include "shell/win32/win32_data_files.h"
#include "shell/win32/win32_desktop_shell.h"
#include "shell/win32/win32_handles.h"
#include "shell/win32/win32_log_sink.h"
#include "shell/win32/win32_loopback_connector.h"
#include "shell/win32/win32_process_environment.h"
#include "shell/win32/win32_random_source.h"
#include "shell/win32/win32_single_instance.h"
#include "shell/win32/win32_text.h"
#include "shell/win32/win32_update_system.h"
#include "shell/win32/win32_url_opener.h"
#include "shell/win32/winhttp_system_proxy.h"

#ifndef ZELVO_WEBVIEW2_LOADER_SHA256
#define ZELVO_WEBVIEW2_LOADER_SHA256 ""
#endif

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace zelvo;
  // DLLs loaded from here on by name come from System32 only: a file put beside the program under
  // a system DLL's name is never picked up (WebView2Loader.dll is loaded by its full path).
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

  int argc = 0;
  const win32::OwnedLocal<wchar_t*> wide_argv(CommandLineToArgvW(GetCommandLineW(), &argc));
  std::vector<std::string> arguments;
  for (int i = 0; wide_argv && i < argc; ++i) arguments.push_back(win32::to_utf8(wide_argv.get()[i]));
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  win32::ShellOptions options{.webview2_loader_sha256 = ZELVO_WEBVIEW2_LOADER_SHA256};
#ifdef ZELVO_TESTING
  // Test builds only: the window and tray without a web view, for runs where no runtime is.
  for (const auto& argument : arguments) {
    if (argument == "--no-web-view") options.without_web_view = true;
  }
#endif

  win32::Win32DesktopShell desktop(
      {
          .name = hosting::kProductName,
          .version = hosting::kVersion,
          .identifier = hosting::kIdentifier,
          .program = hosting::kProgramName,
      },
      options);
  win32::Win32UrlOpener opener;
  win32::Win32ProcessEnvironment environment;
  win32::Win32LogSink log_sink;
  win32::Win32RandomSource random;
  win32::NamedMutexInstanceGuard instance_guard(hosting::kIdentifier);
  win32::RunKeyAutostart autostart(win32::to_wide(hosting::kAutostartName));
  win32::Win32UpdateSystem update_system;
  win32::Win32DataFiles data_files(host::data_folder(environment));
  win32::Win32LoopbackConnector loopback;
  win32::WinHttpSystemProxy system_proxy;
  // The update folders earlier starts left behind go a moment after this start: the installer that
  // started this launcher runs from one of them until just after it did. A second launch hands over
  // and ends long before.
  const std::jthread leftovers([&update_system](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; });
    if (!stop.stop_requested()) update_system.remove_leftover_update_folders();
  });

  return host::run_launcher(
      static_cast<int>(arguments.size()), argv.data(),
      {
          .shell = desktop,
          .url_opener = opener,
          .environment = environment,
          .log_sink = log_sink,
          .random = random,
          .instance_guard = instance_guard,
          .autostart = autostart,
          .make_updater = [&update_system](shell::EventLoop& loop,
                                           host::update::ProxyLookup proxy) -> std::unique_ptr<host::UpdateRunner> {
            return std::make_unique<host::UpdateCommand>(loop, update_system, &host::log_line,
                                                         host::update::DownloadLimits{}, host::built_in_release_trust(),
                                                         std::move(proxy));
          },
          .data_files = &data_files,
          .loopback = &loopback,
          .system_proxy = &system_proxy,
      });
}
