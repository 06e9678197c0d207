// The application shell on Win32: message loop with a post that is safe from any thread, the main
// window with its WebView2 view, the tray and the error message box.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/desktop_shell.h"
#include "shell/win32/win32_main_window.h"
#include "shell/win32/win32_tray.h"
#include "shell/win32/win32_web_view_slot.h"

namespace zelvo::win32 {

struct ShellOptions {
  // 64 hex digits of the WebView2Loader.dll this build accepts; empty accepts none.
  std::string webview2_loader_sha256;
  // Test builds: window and tray without a web view, so the program runs where no runtime is.
  bool without_web_view = false;
};

class Win32DesktopShell final : public shell::DesktopShell {
 public:
  Win32DesktopShell(shell::AppInfo app, ShellOptions options);
  ~Win32DesktopShell() override;

  Result<void> init() override;
  shell::BridgeTransport bridge_transport() const override;
  Result<void> create_main_window(const shell::WindowDeclaration& declaration, shell::WebViewHooks hooks) override;
  void set_web_view_unloading(shell::WebViewUnloading unloading) override;
  // Before the window: the view is made with it. Later: the browser keeps its arguments until the
  // next start.
  shell::ProxyTakesEffect set_network_proxy(const std::string& proxy_url) override;
  void on_main_window_close(std::function<bool()> handler) override;
  Result<void> add_tray(shell::TrayDeclaration tray) override;
  // The primary monitor's work area (where the window is centred) at the system DPI it is made for.
  std::optional<shell::WindowRoom> main_window_room() override;
  void update_tray(std::string tooltip, std::vector<shell::TrayMenuItem> items) override;
  Result<void> copy_text(const std::string& text) override;
  Result<void> notify(const std::string& title, const std::string& body, std::function<void()> on_click) override;
  int run(std::function<Result<void>()> ready) override;
  Result<void> run_outcome() const override { return failure_ ? Result<void>(*failure_) : success(); }

  void request_exit(int code) override;
  void post(std::function<void()> task) override;
  shell::Window* find_window(const std::string& label) override;
  void show_error(const std::string& text) override;
  bool ask_yes_no(const std::string& text) override;
  // GetUserDefaultUILanguage's ISO 639-1 name.
  std::string user_interface_language() override;

 private:
  static LRESULT CALLBACK post_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_posted_tasks();
  void fail(std::string reason);
  void tear_down();

  shell::AppInfo app_;
  ShellOptions options_;
  bool com_initialised_ = false;
  HWND post_window_ = nullptr;  // message-only: receives posted tasks and exit requests
  std::mutex tasks_mutex_;
  std::deque<std::function<void()>> tasks_;
  std::optional<Failure> failure_;
  std::string main_label_;
  std::string network_proxy_;
  std::function<bool()> close_handler_;
  shell::WebViewUnloading unloading_;
  std::unique_ptr<Win32MainWindow> main_window_;
  std::unique_ptr<WebViewSlot> web_view_;
  std::unique_ptr<Win32Tray> tray_;
};

}  // namespace zelvo::win32
