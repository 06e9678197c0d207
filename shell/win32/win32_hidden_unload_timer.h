// Times how long the main window stays hidden (behind the tray icon) and says when its web view
// should leave memory: after the set delay of being hidden, cancelled by any show in between. A
// minimized window is not hidden (it keeps its view). Runs on the window's own WM_TIMER; UI thread.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>

#include "shell/desktop_shell.h"

namespace zelvo::win32 {

class HiddenUnloadTimer {
 public:
  // `timer_id` names the timer among the window's own (SetTimer on `window`).
  HiddenUnloadTimer(HWND window, UINT_PTR timer_id) : window_(window), timer_id_(timer_id) {}
  ~HiddenUnloadTimer() { cancel(); }
  HiddenUnloadTimer(const HiddenUnloadTimer&) = delete;
  HiddenUnloadTimer& operator=(const HiddenUnloadTimer&) = delete;

  UINT_PTR timer_id() const { return timer_id_; }

  // New delays; a window hidden now counts from now.
  void set_delays(shell::WebViewUnloading delays);
  void hidden();  // hidden by the program (ShowWindow SW_HIDE)
  void shown();
  // The timer fired: true when the view should go now (the window is still hidden).
  bool due();
  // The view could not go yet (its first load is under way): asked again shortly.
  void not_yet();

 private:
  void arm(std::chrono::milliseconds delay);
  void cancel();

  HWND window_;
  UINT_PTR timer_id_;
  shell::WebViewUnloading delays_;
  bool armed_ = false;
  bool ever_shown_ = false;
};

}  // namespace zelvo::win32
