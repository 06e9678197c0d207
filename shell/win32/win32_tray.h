// The notification-area icon (Shell_NotifyIconW) with its popup menu. A hidden top-level window
// receives the icon's callbacks and the "TaskbarCreated" broadcast (message-only windows get no
// broadcasts), after which the icon is added again.
#pragma once

#include <windows.h>

#include <memory>

#include "shell/desktop_shell.h"
#include "shell/win32/win32_icon.h"

namespace zelvo::win32 {

class Win32Tray {
 public:
  // Adds the icon; fails with the step that failed.
  static Result<std::unique_ptr<Win32Tray>> add(shell::TrayDeclaration declaration);
  ~Win32Tray();  // removes the icon

  Win32Tray(const Win32Tray&) = delete;
  Win32Tray& operator=(const Win32Tray&) = delete;

 private:
  explicit Win32Tray(shell::TrayDeclaration declaration) : declaration_(std::move(declaration)) {}
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void on_icon_message(UINT mouse_message);
  void open_menu();
  bool add_icon();

  shell::TrayDeclaration declaration_;
  HWND window_ = nullptr;
  HMENU menu_ = nullptr;
  OwnedIcon icon_;
  UINT taskbar_created_ = 0;
};

}  // namespace zelvo::win32
