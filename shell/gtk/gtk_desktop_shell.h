// The application shell on GTK 3: event loop, main window, tray (Ayatana AppIndicator) and message box.
#pragma once

#include <memory>
#include <string>

#include "shell/desktop_shell.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_main_window.h"
#include "shell/gtk/gtk_notifications.h"
#include "shell/gtk/gtk_tray_activation.h"
#include "shell/gtk/gtk_tray_host.h"

// Declared here so that files including this header do not need the indicator library's own
// header.
typedef struct _AppIndicator AppIndicator;

namespace zelvo::shell::gtk {

class GtkDesktopShell : public DesktopShell {
 public:
  explicit GtkDesktopShell(AppInfo app);
  ~GtkDesktopShell() override;

  Result<void> init() override;
  BridgeTransport bridge_transport() const override;
  Result<void> create_main_window(const WindowDeclaration& declaration, WebViewHooks hooks) override;
  void set_web_view_unloading(WebViewUnloading unloading) override;
  // Applies to the web view from its next request on.
  ProxyTakesEffect set_network_proxy(const std::string& proxy_url) override;
  void on_main_window_close(std::function<bool()> handler) override;
  Result<void> add_tray(TrayDeclaration tray) override;
  void update_tray(std::string tooltip, std::vector<TrayMenuItem> items) override;
  bool tray_host_present() override;
  std::optional<WindowRoom> main_window_room() override;
  Result<void> copy_text(const std::string& text) override;
  Result<void> notify(const std::string& title, const std::string& body, std::function<void()> on_click) override;
  int run(std::function<Result<void>()> ready) override;
  // Tells a failure from a plain exit code: run returns only the number, while this gives the
  // reason recorded by fail.
  Result<void> run_outcome() const override { return failure_ ? Result<void>(failure(*failure_)) : success(); }

  void request_exit(int code) override;
  void post(std::function<void()> task) override;
  Window* find_window(const std::string& label) override;

  // Test builds only: the main window prints the side-by-side benchmark's time marks.
  void enable_bench_marks(int bridge_delay_ms) { bench_marks_bridge_delay_ms_ = bridge_delay_ms; }
  void show_error(const std::string& text) override;

 private:
  void fail(const std::string& reason);
  Result<void> set_tray_menu();

  AppInfo app_;
  bool initialised_ = false;
  // True from just before gtk_main until it returns; request_exit reads it to know whether there
  // is a loop to quit.
  bool running_ = false;
  bool exit_requested_ = false;
  int exit_code_ = 0;
  std::optional<std::string> failure_;
  // Empty means no marks. The window receives the value on creation, so enable_bench_marks has to
  // come before create_main_window.
  std::optional<int> bench_marks_bridge_delay_ms_;
  WebViewUnloading unloading_;
  // Empty selects WebKit's default proxy settings.
  std::string network_proxy_;
  std::string main_label_;
  // Null until create_main_window succeeds; it then outlives the GTK window it wraps.
  std::unique_ptr<GtkMainWindow> main_window_;
  GObjectPtr<AppIndicator> indicator_;
  // Filled before indicator_, so after a failed add_tray it can be set while the indicator is
  // null. update_tray tests both.
  std::unique_ptr<TrayDeclaration> tray_;
  // Its callback reads tray_. Members are destroyed in reverse order, so being declared later
  // makes it go first.
  std::unique_ptr<TrayActivation> tray_activation_;
  std::unique_ptr<TrayHostWatch> tray_host_;
  std::unique_ptr<DesktopNotifications> notifications_;
  // Stays empty until add_tray has succeeded.
  std::string tray_icon_path_;
};

}  // namespace zelvo::shell::gtk
