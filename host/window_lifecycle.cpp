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

bool handle_close_request(const std::atomic<bool>& minimize_to_tray, shell::WindowLookup& windows) {
  if (!minimize_to_tray.load()) return false;
  if (shell::Window* window = windows.find_window(hosting::kMainWindowLabel)) window->hide();
  return true;
}

}  // namespace zelvo::host
