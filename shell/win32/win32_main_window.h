// The main window on Win32: the declared client size centred on the work area, a DPI-scaled
// minimum, the close veto and the icon. The web view inside it is the shell's; the window only
// tells it about size, visibility and focus.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "shell/desktop_shell.h"
#include "shell/win32/win32_hidden_unload_timer.h"
#include "shell/win32/win32_icon.h"

namespace zelvo::win32 {

class Win32MainWindow final : public shell::Window {
 public:
  struct Events {
    std::function<bool()> close_vetoed;            // a close request: true keeps the window
    std::function<void()> destroyed;               // the window is gone
    std::function<void(const RECT&)> resized;      // new client area
    std::function<void(bool)> visibility_changed;  // shown/restored (true), hidden/minimised (false)
    std::function<void()> focused;                 // keyboard focus or activation arrived
    std::function<void()> moved;                   // the window moves on the screen
    // Hidden for the unload delay: true when the web view went (or is gone), false to be asked
    // again shortly.
    std::function<bool()> unload_due;
  };

  // Registers the class (once per process) and creates the window, not yet shown.
  static Result<std::unique_ptr<Win32MainWindow>> create(const shell::WindowDeclaration& declaration,
                                                         std::span<const unsigned char> icon_rgba_32);
  ~Win32MainWindow() override;

  HWND handle() const { return window_; }
  Events& events() { return events_; }
  // When the web view leaves memory while the window is hidden; a window hidden now (also one made
  // hidden and never shown: a quiet start) counts from now.
  void set_unloading(shell::WebViewUnloading delays);

  void unminimize() override;
  void show() override;
  void present() override;
  void hide() override;
  void minimize() override;
  void toggle_maximize() override;
  std::string title() const override;
  shell::Size inner_size() const override;
  shell::Size outer_size() const override;
  shell::Position inner_position() const override;
  shell::Position outer_position() const override;
  double scale_factor() const override;
  bool is_maximized() const override { return IsZoomed(window_); }
  bool is_minimized() const override { return IsIconic(window_); }
  bool is_fullscreen() const override { return false; }
  bool is_focused() const override { return GetForegroundWindow() == window_; }
  bool is_visible() const override { return IsWindowVisible(window_); }
  bool is_decorated() const override { return (GetWindowLongW(window_, GWL_STYLE) & WS_CAPTION) != 0; }
  bool is_resizable() const override { return (GetWindowLongW(window_, GWL_STYLE) & WS_THICKFRAME) != 0; }
  std::string theme() const override;

 private:
  Win32MainWindow() = default;
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);
  UINT dpi() const;

  HWND window_ = nullptr;
  DWORD style_ = 0;
  int min_width_ = 0, min_height_ = 0;  // logical pixels
  COLORREF background_ = RGB(255, 255, 255);
  OwnedIcon big_icon_, small_icon_;
  Events events_;
  std::unique_ptr<HiddenUnloadTimer> unload_timer_;
};

}  // namespace zelvo::win32
