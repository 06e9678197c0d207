// The notification-area icon (Shell_NotifyIconW) with its popup menu. A hidden top-level window
// receives the icon's callbacks and the "TaskbarCreated" broadcast (message-only windows get no
// broadcasts), after which the icon is added again.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/desktop_shell.h"
#include "shell/win32/win32_icon.h"

namespace zelvo::win32 {

class Win32Tray {
 public:
  // Adds the icon; fails with the step that failed.
  static Result<std::unique_ptr<Win32Tray>> add(shell::TrayDeclaration declaration);
  ~Win32Tray();  // removes the icon

  // New tooltip and menu items; the declaration's handlers stay.
  void update(std::string tooltip, std::vector<shell::TrayMenuItem> items);
  // The icon's balloon (NIF_INFO); `on_click` runs when the user clicks the balloon. Fails with
  // "Shell_NotifyIcon failed: …" when the notification area refuses it.
  Result<void> show_balloon(const std::string& title, const std::string& body, std::function<void()> on_click);
  HWND window() const { return window_; }

  Win32Tray(const Win32Tray&) = delete;
  Win32Tray& operator=(const Win32Tray&) = delete;

 private:
  explicit Win32Tray(shell::TrayDeclaration declaration) : declaration_(std::move(declaration)) {}
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void on_icon_message(UINT mouse_message);
  void open_menu();
  bool add_icon();
  bool build_menu();

  shell::TrayDeclaration declaration_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  OwnedIcon icon_;
  UINT taskbar_created_ = 0;
  std::function<void()> on_balloon_click_;
};

// The callback message and icon id the tray window asks the notification area for.
inline constexpr UINT kTrayIconMessage = WM_APP + 1;
inline constexpr UINT kTrayIconId = 1;

}  // namespace zelvo::win32
