#include "host/window_lifecycle.h"

#include <string>

#include "hosting/app_identity.h"

namespace zelvo::host {

void show_main_window(shell::WindowLookup& windows) {
  shell::Window* window = windows.find_window(hosting::kMainWindowLabel);
  if (!window) return;
  window->unminimize();
  window->show();
  window->present();
}

bool handle_close_request(const std::atomic<bool>& minimize_to_tray, bool tray_host_present,
                          shell::WindowLookup& windows) {
  if (!minimize_to_tray.load()) return false;
  if (shell::Window* window = windows.find_window(hosting::kMainWindowLabel)) {
    if (tray_host_present)
      window->hide();
    else
      window->minimize();
  }
  return true;
}

void show_main_window_at_start(shell::WindowLookup& windows, bool quiet, bool tray_host_present) {
  if (!quiet) return show_main_window(windows);
  if (tray_host_present) return;  // created hidden; the tray icon brings it forward
  if (shell::Window* window = windows.find_window(hosting::kMainWindowLabel)) {
    window->minimize();
    window->show();
  }
}

}  // namespace zelvo::host
