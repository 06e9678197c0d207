// The application shell on GTK 3: event loop, main window, tray (Ayatana AppIndicator),
// message box and file-descriptor watches.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/desktop_shell.h"
#include "shell/gtk/gtk_main_window.h"

typedef struct _AppIndicator AppIndicator;

namespace zelvo::shell::gtk {

class GtkDesktopShell : public DesktopShell {
 public:
  GtkDesktopShell();
  ~GtkDesktopShell() override;

  std::optional<std::string> init() override;
  std::optional<std::string> create_main_window(const hosting::WindowDeclaration& declaration,
                                                WebViewHooks hooks) override;
  void on_main_window_close(std::function<bool()> handler) override;
  std::optional<std::string> add_tray(TrayDeclaration tray) override;
  void watch_fd(int fd, std::function<void()> on_readable) override;
  int run(std::function<std::optional<std::string>()> ready) override;
  std::optional<std::string> run_failure() const override { return failure_; }

  void request_exit(int code) override;
  void post(std::function<void()> task) override;
  Window* find_window(const std::string& label) override;
  void show_error(const std::string& text) override;

 private:
  void fail(const std::string& reason);

  bool initialised_ = false;
  bool running_ = false;
  bool exit_requested_ = false;
  int exit_code_ = 0;
  std::optional<std::string> failure_;
  std::string main_label_;
  std::unique_ptr<GtkMainWindow> main_window_;
  AppIndicator* indicator_ = nullptr;
  std::unique_ptr<TrayDeclaration> tray_;
};

}  // namespace zelvo::shell::gtk
